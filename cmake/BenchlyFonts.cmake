# Embeds the Roboto and Material Icons fonts of Debian's packages fonts-roboto-unhinted and
# fonts-material-design-icons-iconfont in the Qt resources of a target, under ":/fonts/".
# The font files are never part of the repository: the .qrc is generated into the build tree.
function(benchly_embed_fonts target)
  set(roboto_dir /usr/share/fonts/truetype/roboto/unhinted/RobotoTTF)
  set(icons_dir /usr/share/fonts/truetype/material-design-icons-iconfont)
  set(fonts
    ${roboto_dir}/Roboto-Regular.ttf ${roboto_dir}/Roboto-Medium.ttf
    ${roboto_dir}/Roboto-Bold.ttf ${roboto_dir}/Roboto-Italic.ttf
    ${icons_dir}/MaterialIcons-Regular.ttf)
  set(entries "")
  foreach(font ${fonts})
    if(NOT EXISTS ${font})
      message(FATAL_ERROR "Font ${font} is missing: install fonts-roboto-unhinted and "
                          "fonts-material-design-icons-iconfont (scripts/install-deps.sh)")
    endif()
    get_filename_component(name ${font} NAME)
    # Stored uncompressed: the font database reads them in place, without a copy on the heap.
    string(APPEND entries "    <file alias=\"${name}\" compression-algorithm=\"none\">${font}</file>\n")
  endforeach()
  set(qrc ${CMAKE_CURRENT_BINARY_DIR}/fonts.qrc)
  file(CONFIGURE OUTPUT ${qrc} CONTENT
    "<RCC>\n  <qresource prefix=\"/fonts\">\n${entries}  </qresource>\n</RCC>\n")
  target_sources(${target} PRIVATE ${qrc})
endfunction()
