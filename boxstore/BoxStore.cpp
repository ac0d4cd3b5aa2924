/*
 * Turns box names into file paths under one folder and keeps a map from lower-cased name to the
 * Box open for it in this process. openBox() registers a box only after its open() succeeded, and
 * the box unregisters itself by calling forget() through the callback given to its constructor.
 * close() and closeAll() copy the shared pointers under mutex_ and close the boxes after releasing
 * it. init() has to run before a path can be built.
 */
#include "boxstore/BoxStore.h"

#include "boxstore/Env.h"
#include "boxstore/Error.h"
#include "boxstore/Format.h"

#include <vector>

namespace boxstore {

namespace {

#ifdef _WIN32
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

} // namespace

// Changes ASCII letters only, independent of the locale; the bytes of multi-byte UTF-8 characters
// pass through.
std::string lowerBoxName(const std::string& name)
{
    std::string out = name;
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string escapeBoxName(const std::string& name)
{
    static const char* hex = "0123456789abcdef";
    std::string out;
    out.reserve(name.size());
    for (char c : lowerBoxName(name)) {
        // The cast keeps bytes from 0x80 up from becoming negative indexes into hex. "A b%"
        // becomes "a%20b%25"; escaping the percent sign too keeps different lower-cased names on
        // different files.
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '_' || b == '-') {
            out += c;
        } else {
            out += '%';
            out += hex[b >> 4];
            out += hex[b & 0xF];
        }
    }
    return out;
}

BoxStore::BoxStore(Env& env)
    : env_(env)
{ }

BoxStore::BoxStore()
    : BoxStore(Env::defaultEnv())
{ }

// A box closed here returns early from a later close(), so a caller still holding it does not call
// back into the destroyed store.
BoxStore::~BoxStore() { closeAll(); }

BoxStore& BoxStore::instance()
{
    static BoxStore store;
    return store;
}

void BoxStore::init(const std::string& folder)
{
    if (folder.empty())
        throw Error("The box store needs a folder");
    std::string f = folder;
    // Strips one trailing separator, as the path methods add their own; a lone "/" is kept.
    if (f.size() > 1 && (f.back() == '/' || f.back() == kSeparator))
        f.pop_back();
    std::lock_guard guard(mutex_);
    folder_ = f;
}

const std::string& BoxStore::folder() const { return folder_; }

std::string BoxStore::requireFolder() const
{
    if (folder_.empty())
        throw Error("The box store has not been initialised with a folder");
    return folder_;
}

std::string BoxStore::dataPath(const std::string& name) const
{
    return requireFolder() + kSeparator + escapeBoxName(name) + format::kDataExtension;
}

std::string BoxStore::compactionPath(const std::string& name) const
{
    return requireFolder() + kSeparator + escapeBoxName(name) + format::kCompactionExtension;
}

std::string BoxStore::lockPath(const std::string& name) const
{
    return requireFolder() + kSeparator + escapeBoxName(name) + format::kLockExtension;
}

std::shared_ptr<Box> BoxStore::openBox(const std::string& name)
{
    const std::string lower = lowerBoxName(name);
    std::lock_guard guard(mutex_);
    if (auto it = open_.find(lower); it != open_.end()) {
        if (it->second->isOpen())
            return it->second;
        open_.erase(it); // closed on another thread a moment ago
    }
    env_.createDirectories(requireFolder());
    std::shared_ptr<Box> box(new Box(env_, lower, dataPath(lower), compactionPath(lower), lockPath(lower),
                                     [this, lower](const Box* closed) { forget(lower, closed); }));
    box->open();
    open_.emplace(lower, box);
    return box;
}

bool BoxStore::isBoxOpen(const std::string& name) const
{
    std::lock_guard guard(mutex_);
    return open_.count(lowerBoxName(name)) > 0;
}

std::shared_ptr<Box> BoxStore::box(const std::string& name) const
{
    std::lock_guard guard(mutex_);
    auto it = open_.find(lowerBoxName(name));
    if (it == open_.end())
        throw Error("Box not found: " + lowerBoxName(name) + ". Did you forget to open it?");
    return it->second;
}

void BoxStore::forget(const std::string& name, const Box* box)
{
    std::lock_guard guard(mutex_);
    auto it = open_.find(name);
    // The pointer check matters when a box closed and its name was reopened before this callback
    // ran: the entry then belongs to the new box and must stay.
    if (it != open_.end() && it->second.get() == box)
        open_.erase(it);
}

void BoxStore::close(const std::string& name)
{
    std::shared_ptr<Box> box;
    {
        std::lock_guard guard(mutex_);
        auto it = open_.find(lowerBoxName(name));
        if (it == open_.end())
            return;
        box = it->second;
    }
    box->close();
}

void BoxStore::closeAll()
{
    // A copy is needed because each close() erases its entry from open_ through forget().
    std::vector<std::shared_ptr<Box>> boxes;
    {
        std::lock_guard guard(mutex_);
        for (auto& [name, box] : open_)
            boxes.push_back(box);
    }
    for (auto& box : boxes)
        box->close();
}

void BoxStore::deleteBoxFromDisk(const std::string& name)
{
    // Comes first so that the handles are closed before their file is deleted; a box that is not
    // open passes straight through.
    close(name);
    env_.remove(dataPath(name));
    // A compaction file left by a crash would otherwise bring the box back at the next open.
    env_.remove(compactionPath(name));
}

} // namespace boxstore
