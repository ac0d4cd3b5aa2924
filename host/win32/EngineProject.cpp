/*
 * Composes the engine's start paths from a folder and lends them, with the arguments, as a C
 * struct of pointers into strings this object keeps.
 */
#include "EngineProject.h"

#include "HostConstants.h"

namespace host {

EngineProject EngineProject::forDataFolder(const std::string& folder)
{
    EngineProject project;
    project.m_assetsPath = folder + '\\' + kAssetsFolderName;
    project.m_icuDataPath = folder + '\\' + kIcuDataFileName;
    project.m_appLibraryPath = folder + '\\' + kAppLibraryFileName;
    return project;
}

void EngineProject::setEntryArguments(std::vector<std::string> arguments) { m_entryArguments = std::move(arguments); }

BenchlyEngineProject EngineProject::toEngine() const
{
    // The list is rebuilt on each call to follow the current arguments. Since that can move its
    // storage, a struct from an earlier call must not be used afterwards.
    m_argumentPointers.clear();
    for (const std::string& argument : m_entryArguments)
        m_argumentPointers.push_back(argument.c_str());
    BenchlyEngineProject project {};
    project.assetsPath = m_assetsPath.c_str();
    project.icuDataPath = m_icuDataPath.c_str();
    project.appLibraryPath = m_appLibraryPath.c_str();
    project.entryPoint = m_entryPoint.c_str();
    project.entryArgumentCount = int(m_argumentPointers.size());
    project.entryArguments = m_argumentPointers.data();
    return project;
}

} // namespace host
