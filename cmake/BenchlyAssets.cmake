# The application's own picture and sound, drawn at build time by tools/assetgen and embedded
# in the Qt resources of a target as ":/assets/img/avatar.png" and ":/assets/audio/notify2.wav".
function(benchly_embed_generated_assets target)
  if(TARGET benchly_assetgen)
  elseif(CMAKE_CROSSCOMPILING)
    # The generator has to run here: the one of a native build.
    find_program(BENCHLY_ASSETGEN benchly_assetgen HINTS ${BENCHLY_HOST_TOOLS_DIR} NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
    if(NOT BENCHLY_ASSETGEN)
      message(FATAL_ERROR "A cross build needs BENCHLY_HOST_TOOLS_DIR: the tools/ folder of a native build "
                          "that built benchly_assetgen")
    endif()
    add_executable(benchly_assetgen IMPORTED)
    set_target_properties(benchly_assetgen PROPERTIES IMPORTED_LOCATION ${BENCHLY_ASSETGEN})
  else()
    add_executable(benchly_assetgen ${PROJECT_SOURCE_DIR}/tools/assetgen/AssetGenerator.cpp)
    target_link_libraries(benchly_assetgen PRIVATE Qt6::Gui)
    set_target_properties(benchly_assetgen PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
  endif()
  set(base ${CMAKE_CURRENT_BINARY_DIR}/generated-assets)
  set(avatar ${base}/assets/img/avatar.png)
  set(chime ${base}/assets/audio/notify2.wav)
  add_custom_command(OUTPUT ${avatar}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${base}/assets/img
    COMMAND benchly_assetgen avatar ${avatar}
    DEPENDS benchly_assetgen
    COMMENT "Drawing the default avatar picture")
  add_custom_command(OUTPUT ${chime}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${base}/assets/audio
    COMMAND benchly_assetgen chime ${chime}
    DEPENDS benchly_assetgen
    COMMENT "Generating the alert chime")
  qt_add_resources(${target} benchly_generated_assets PREFIX "/" BASE ${base} FILES ${avatar} ${chime})
endfunction()
