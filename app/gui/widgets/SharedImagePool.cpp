/*
 * Keeps images in a function-local multi-hash keyed by a hash of their bytes, so equal images can
 * share one implicitly shared buffer. Both public calls prune first, so entries without an outside
 * holder are neither matched nor counted.
 */
#include "gui/widgets/SharedImagePool.h"

#include <QHash>
#include <QList>

#include <cstring>

namespace {

QMultiHash<size_t, QImage>& pool()
{
    static QMultiHash<size_t, QImage> images;
    return images;
}

size_t pixelHash(const QImage& image) { return qHashBits(image.constBits(), size_t(image.sizeInBytes())); }

bool samePixels(const QImage& a, const QImage& b)
{
    return a.size() == b.size() && a.format() == b.format() && a.devicePixelRatio() == b.devicePixelRatio()
        && a.bytesPerLine() == b.bytesPerLine()
        && std::memcmp(a.constBits(), b.constBits(), size_t(a.sizeInBytes())) == 0;
}

// Drops the images that only the pool still holds.
void prune()
{
    auto& images = pool();
    for (auto it = images.begin(); it != images.end();) {
        // Detached means a reference count of one: the pool's own copy is the last.
        if (it->isDetached())
            it = images.erase(it);
        else
            ++it;
    }
}

} // namespace

QImage SharedImagePool::share(const QImage& image)
{
    if (image.isNull())
        return image;
    prune();
    const size_t key = pixelHash(image);
    auto& images = pool();
    // Different images can have equal hashes, so each candidate under the key is compared byte by
    // byte.
    for (auto it = images.constFind(key); it != images.cend() && it.key() == key; ++it) {
        if (samePixels(*it, image))
            return *it;
    }
    images.insert(key, image);
    return image;
}

int SharedImagePool::size()
{
    prune();
    return int(pool().size());
}
