#pragma once

// The store: one folder of boxes, and the set of boxes open in this process.

#include "boxstore/Box.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace boxstore {

class Env;

class BoxStore {
public:
    explicit BoxStore(Env& env);
    BoxStore(); // on the real file system
    ~BoxStore(); // closes every open box

    // The process-wide store of the program.
    static BoxStore& instance();

    // Sets the storage folder. Until then no box can be opened. An empty folder fails.
    void init(const std::string& folder);
    const std::string& folder() const;

    // Opens the box (or returns it when already open). Names are lower-cased first, so names
    // differing only in case address one box. Throws LockedError when another process holds it.
    std::shared_ptr<Box> openBox(const std::string& name);
    bool isBoxOpen(const std::string& name) const;
    // The open box; throws Error when it is not open.
    std::shared_ptr<Box> box(const std::string& name) const;

    void close(const std::string& name);
    void closeAll();
    // Closes the box if open and deletes its data file.
    void deleteBoxFromDisk(const std::string& name);

    // Paths of a box's files inside the folder.
    std::string dataPath(const std::string& name) const;
    std::string compactionPath(const std::string& name) const;
    std::string lockPath(const std::string& name) const;

    Env& env() const { return env_; }

private:
    friend class Box;
    void forget(const std::string& name, const Box* box);
    std::string requireFolder() const;

    Env& env_;
    std::string folder_;
    std::map<std::string, std::shared_ptr<Box>> open_;
    mutable std::recursive_mutex mutex_;
};

// The file-name form of a box name: lower-cased, then every byte outside a-z, 0-9, "_" and "-"
// written as "%" and two lower-case hexadecimal digits.
std::string escapeBoxName(const std::string& name);
std::string lowerBoxName(const std::string& name);

} // namespace boxstore
