#pragma once

#include "BenchlyEngine.h"

#include <string>
#include <vector>

namespace host {

// The start description handed to the engine: where the engine's assets, its ICU data and the
// application library lie (relative to the executable's folder) and the entry arguments.
class EngineProject {
public:
    // The description for a data folder beside the executable ("data\assets" and so on).
    static EngineProject forDataFolder(const std::string& folder);

    const std::string& assetsPath() const { return m_assetsPath; }
    const std::string& icuDataPath() const { return m_icuDataPath; }
    const std::string& appLibraryPath() const { return m_appLibraryPath; }
    const std::string& entryPoint() const { return m_entryPoint; }
    const std::vector<std::string>& entryArguments() const { return m_entryArguments; }
    void setEntryArguments(std::vector<std::string> arguments);

    // The C form for the engine; it points into this object and stays valid while the object
    // lives unchanged.
    BenchlyEngineProject toEngine() const;

private:
    std::string m_assetsPath;
    std::string m_icuDataPath;
    std::string m_appLibraryPath;
    std::string m_entryPoint;
    std::vector<std::string> m_entryArguments;
    mutable std::vector<const char*> m_argumentPointers;
};

} // namespace host
