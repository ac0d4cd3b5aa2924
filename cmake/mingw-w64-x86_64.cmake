# Toolchain for 64-bit Windows with Debian's mingw-w64 compiler in its posix-threads flavour
# (std::thread, std::mutex and std::condition_variable work), against the Windows SDK that
# scripts/build-windows-sdk.sh builds (Qt, QCoro, GoogleTest, zlib, nlohmann-json):
#   sdk=$(bash scripts/build-windows-sdk.sh)
#   cmake -S . -B build/windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=$PWD/cmake/mingw-w64-x86_64.cmake \
#         -DBENCHLY_WINDOWS_SDK="$sdk"
# BENCHLY_WINDOWS_SDK may also come from the environment. Programs built this way need the
# mingw runtime DLLs beside them; the SDK's bin/ holds them with the Qt DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(BENCHLY_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${BENCHLY_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${BENCHLY_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${BENCHLY_MINGW_TRIPLE}-windres)

if(NOT BENCHLY_WINDOWS_SDK AND DEFINED ENV{BENCHLY_WINDOWS_SDK})
  set(BENCHLY_WINDOWS_SDK "$ENV{BENCHLY_WINDOWS_SDK}")
endif()
# try_compile() projects read this file again: hand the SDK on to them.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES BENCHLY_WINDOWS_SDK)

# Headers, libraries and CMake packages come only from the SDK and mingw-w64's own tree,
# never from the build machine; programs (moc, rcc, uic, ...) only from the build machine.
set(CMAKE_FIND_ROOT_PATH ${BENCHLY_WINDOWS_SDK} /usr/${BENCHLY_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Qt's code generators run from the build machine's Qt, which is the same version as the
# SDK's Qt (Debian's qt6-base-dev-tools).
if(NOT DEFINED QT_HOST_PATH)
  set(QT_HOST_PATH /usr)
endif()
if(NOT DEFINED QT_HOST_PATH_CMAKE_DIR)
  set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)
endif()
