# The dated documents of the packages, made at build time (cmake -P):
#   -DMODE=epoch     -DSOURCE_DIR=... -DOUTPUT=FILE
#       FILE holds the packages' date in seconds: SOURCE_DATE_EPOCH when set, else the time of
#       the last commit. It is rewritten only when that changes, so what depends on it is
#       made again only then.
#   -DMODE=changelog -DEPOCH_FILE=... -DINPUT=changelog.in -DPACKAGE=... -DVERSION=... -DOUTPUT=FILE.gz
#   -DMODE=manpage   -DEPOCH_FILE=... -DHELP2MAN=... -DPROGRAM=... -DSECTION=... -DINCLUDE=FILE.h2m
#                    -DOUTPUT=FILE.gz
#       help2man runs the program's --help and --version and adds the hand-written sections.
# Every output is gzipped without a name or time stamp, so one commit gives the same bytes.
cmake_minimum_required(VERSION 3.25)

function(gzip_to input output)
  execute_process(COMMAND gzip -9 -n -c ${input} OUTPUT_FILE ${output}.tmp RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip ${input} failed")
  endif()
  file(RENAME ${output}.tmp ${output})
endfunction()

if(MODE STREQUAL "epoch")
  if(DEFINED ENV{SOURCE_DATE_EPOCH} AND NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
    set(epoch "$ENV{SOURCE_DATE_EPOCH}")
  else()
    execute_process(COMMAND git -C ${SOURCE_DIR} log -1 --format=%ct
      OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed ERROR_QUIET)
    if(failed OR epoch STREQUAL "")
      message(FATAL_ERROR "No commit in ${SOURCE_DIR} to date the packages by: set SOURCE_DATE_EPOCH")
    endif()
  endif()
  if(NOT epoch MATCHES "^[0-9]+$")
    message(FATAL_ERROR "SOURCE_DATE_EPOCH is not a number of seconds: ${epoch}")
  endif()
  set(old "")
  if(EXISTS ${OUTPUT})
    file(READ ${OUTPUT} old)
  endif()
  if(NOT old STREQUAL "${epoch}\n")
    file(WRITE ${OUTPUT} "${epoch}\n")
  endif()
  return()
endif()

file(STRINGS ${EPOCH_FILE} epoch LIMIT_COUNT 1)
get_filename_component(plain ${OUTPUT} NAME_WLE)
get_filename_component(dir ${OUTPUT} DIRECTORY)
set(plain ${dir}/${plain})

if(MODE STREQUAL "changelog")
  set(ENV{SOURCE_DATE_EPOCH} ${epoch})
  string(TIMESTAMP BENCHLY_DEB_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
  set(BENCHLY_DEB_PACKAGE ${PACKAGE})
  set(PROJECT_VERSION ${VERSION})
  configure_file(${INPUT} ${plain} @ONLY)
elseif(MODE STREQUAL "manpage")
  # The server's help names its default database below the caller's data folder; the page
  # names it below "~" rather than below the home of whoever built the package.
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env --unset=XDG_DATA_HOME --unset=DISPLAY --unset=WAYLAND_DISPLAY
            HOME=~ LC_ALL=C.UTF-8 SOURCE_DATE_EPOCH=${epoch}
            ${HELP2MAN} --no-info --section=${SECTION} --include=${INCLUDE} --output=${plain} ${PROGRAM}
    RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "help2man ${PROGRAM} failed")
  endif()
else()
  message(FATAL_ERROR "PackageDocument.cmake: unknown MODE ${MODE}")
endif()
gzip_to(${plain} ${OUTPUT})
