// Appends numbered time-log entries to one box through the real store until it is killed.
// Each entry's number is its key; after every acknowledged append the number goes to standard
// output as one line, written straight to the descriptor. Now and then it rewrites a scratch
// key (obsolete frames), compacts, flushes, or closes and reopens the box.
//
// Usage: box_kill_writer FOLDER SEED

#include "boxstore/BoxStore.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <random>
#include <string>

#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: box_kill_writer FOLDER SEED\n");
        return 2;
    }
    try {
        boxstore::BoxStore store;
        store.init(argv[1]);
        auto box = store.openBox("timerLog_kill");
        std::mt19937 random(static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)));
        std::int64_t next = box->autoIncrement() + 1;
        for (;;) {
            const boxstore::Value entry(boxstore::List { boxstore::Value(next % 3 + 1),
                                                         boxstore::Value(boxstore::DateTime::local(next * 1000)) });
            const std::int64_t key = box->append(entry);
            if (key != next) {
                std::fprintf(stderr, "append gave key %lld, expected %lld\n", static_cast<long long>(key),
                             static_cast<long long>(next));
                return 3;
            }
            const std::string line = std::to_string(key) + "\n";
            if (::write(STDOUT_FILENO, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
                return 4;
            ++next;
            const int roll = std::uniform_int_distribution<int>(0, 99)(random);
            if (roll < 20)
                box->put(boxstore::Key(std::string("scratch")), boxstore::Value(next));
            else if (roll < 23)
                box->compact();
            else if (roll < 25)
                box->flush();
            else if (roll < 26) {
                store.close("timerLog_kill");
                box = store.openBox("timerLog_kill");
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "box_kill_writer: %s\n", e.what());
        return 1;
    }
}
