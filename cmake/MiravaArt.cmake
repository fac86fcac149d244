# Build rules for the art that ships as text (SVG): rendered at build time, never committed.
# rsvg-convert (Debian: librsvg2-bin) renders SVG to PNG; mirava-bmp makes the 24-bit BMPs.

find_program(RSVG_CONVERT rsvg-convert REQUIRED)

# The sanitizer builds take the art a plain build has made (the same files, at the same places
# below its build folder) instead of drawing it again with sanitized tools.
set(MIRAVA_ART_FROM "" CACHE PATH "A build folder whose generated art this build copies")

# mirava_generated(OUTPUT files... COMMAND ... [COMMAND ...] [DEPENDS ...] [COMMENT text])
# add_custom_command for generated art; with MIRAVA_ART_FROM, a copy of each output from there.
function(mirava_generated)
  if(NOT MIRAVA_ART_FROM)
    add_custom_command(${ARGN} VERBATIM)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "OUTPUT;COMMAND;DEPENDS;COMMENT" ${ARGN})
  set(copies)
  set(originals)
  foreach(output IN LISTS ARG_OUTPUT)
    file(RELATIVE_PATH below ${CMAKE_BINARY_DIR} ${output})
    get_filename_component(out_dir ${output} DIRECTORY)
    list(APPEND copies COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
                       COMMAND ${CMAKE_COMMAND} -E copy ${MIRAVA_ART_FROM}/${below} ${output})
    list(APPEND originals ${MIRAVA_ART_FROM}/${below})
  endforeach()
  add_custom_command(OUTPUT ${ARG_OUTPUT} ${copies} DEPENDS ${originals}
                     COMMENT "Copying ${ARG_OUTPUT}" VERBATIM)
endfunction()

# mirava_svg_to_png(OUTPUT out.png SOURCE in.svg [WIDTH w] [HEIGHT h] [DEPENDS files...])
# Renders the SVG at the given size (its own size when left out).
function(mirava_svg_to_png)
  cmake_parse_arguments(ARG "" "OUTPUT;SOURCE;WIDTH;HEIGHT" "DEPENDS" ${ARGN})
  set(size_args)
  if(ARG_WIDTH)
    list(APPEND size_args -w ${ARG_WIDTH})
  endif()
  if(ARG_HEIGHT)
    list(APPEND size_args -h ${ARG_HEIGHT})
  endif()
  get_filename_component(out_dir ${ARG_OUTPUT} DIRECTORY)
  mirava_generated(
    OUTPUT ${ARG_OUTPUT}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
    COMMAND ${RSVG_CONVERT} ${size_args} -o ${ARG_OUTPUT} ${ARG_SOURCE}
    DEPENDS ${ARG_SOURCE} ${ARG_DEPENDS}
    COMMENT "Rendering ${ARG_OUTPUT}")
endfunction()

# mirava_png_to_bmp(OUTPUT out.bmp SOURCE in.png [SIZE WxH] [BACKGROUND RRGGBB])
# A 24-bit BMP of the picture laid over the background colour, scaled to SIZE when given.
function(mirava_png_to_bmp)
  cmake_parse_arguments(ARG "" "OUTPUT;SOURCE;SIZE;BACKGROUND" "" ${ARGN})
  set(extra_args)
  if(ARG_SIZE)
    list(APPEND extra_args --size ${ARG_SIZE})
  endif()
  if(ARG_BACKGROUND)
    list(APPEND extra_args --background ${ARG_BACKGROUND})
  endif()
  get_filename_component(out_dir ${ARG_OUTPUT} DIRECTORY)
  mirava_generated(
    OUTPUT ${ARG_OUTPUT}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
    COMMAND mirava-bmp ${ARG_SOURCE} ${ARG_OUTPUT} ${extra_args}
    DEPENDS ${ARG_SOURCE} mirava-bmp
    COMMENT "Converting ${ARG_OUTPUT}")
endfunction()

# Writes CONTENT to PATH only when it differs, so that pictures made from PATH are rendered again
# only when their source really changed.
function(mirava_write_if_changed path content)
  if(EXISTS ${path})
    file(READ ${path} old)
    if(old STREQUAL content)
      return()
    endif()
  endif()
  file(WRITE ${path} "${content}")
endfunction()

# mirava_palette_stylesheet(OUTPUT out.css PALETTE palette.txt RULES rules.css.in)
# At configure time: a stylesheet with the classes fill-NAME, stroke-NAME and stop-NAME for every
# colour of the palette (lines "NAME #rrggbb [comment]"; "#" at the start of a line is a comment),
# followed by the rules, in which @NAME@ stands for the colour NAME.
function(mirava_palette_stylesheet)
  cmake_parse_arguments(ARG "" "OUTPUT;PALETTE;RULES" "" ${ARGN})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ARG_PALETTE} ${ARG_RULES})
  file(STRINGS ${ARG_PALETTE} lines REGEX "^[a-z]")
  file(READ ${ARG_RULES} rules)
  set(classes "")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^([a-z0-9-]+)[ \t]+(#[0-9a-fA-F][0-9a-fA-F][0-9a-fA-F][0-9a-fA-F][0-9a-fA-F][0-9a-fA-F])([ \t]|$)")
      message(FATAL_ERROR "${ARG_PALETTE}: not a colour line: '${line}'")
    endif()
    set(name ${CMAKE_MATCH_1})
    set(colour ${CMAKE_MATCH_2})
    string(APPEND classes ".fill-${name} { fill: ${colour}; }\n"
                          ".stroke-${name} { stroke: ${colour}; }\n"
                          ".stop-${name} { stop-color: ${colour}; }\n")
    string(REPLACE "@${name}@" "${colour}" rules "${rules}")
  endforeach()
  if(rules MATCHES "@([a-z0-9-]+)@")
    message(FATAL_ERROR "${ARG_RULES}: colour '${CMAKE_MATCH_1}' is not in ${ARG_PALETTE}")
  endif()
  mirava_write_if_changed(${ARG_OUTPUT} "${classes}${rules}")
endfunction()

# mirava_styled_svg(OUTPUT out.svg STYLESHEET css (SOURCE in.svg | CONTENT_VAR variable) [CLASS classes])
# At configure time: the SVG with the stylesheet inlined after its root tag, so that it renders
# the same anywhere; CLASS sets the root element's classes (its own class attribute is replaced).
function(mirava_styled_svg)
  cmake_parse_arguments(ARG "" "OUTPUT;STYLESHEET;SOURCE;CONTENT_VAR;CLASS" "" ${ARGN})
  # Text is handed over by variable name: as an argument, a ';' in it would split it.
  if(ARG_CONTENT_VAR)
    set(ARG_CONTENT "${${ARG_CONTENT_VAR}}")
  endif()
  if(ARG_SOURCE)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ARG_SOURCE})
    file(READ ${ARG_SOURCE} ARG_CONTENT)
  endif()
  file(READ ${ARG_STYLESHEET} css)
  if(NOT ARG_CONTENT MATCHES "<svg[^>]*>")
    message(FATAL_ERROR "${ARG_OUTPUT}: no <svg> root element")
  endif()
  set(root "${CMAKE_MATCH_0}")
  set(new_root "${root}")
  if(DEFINED ARG_CLASS)
    string(REGEX REPLACE " class=\"[^\"]*\"" "" new_root "${new_root}")
    string(REGEX REPLACE "^<svg" "<svg class=\"${ARG_CLASS}\"" new_root "${new_root}")
  endif()
  string(FIND "${ARG_CONTENT}" "${root}" at)
  string(LENGTH "${root}" root_length)
  string(SUBSTRING "${ARG_CONTENT}" 0 ${at} head)
  math(EXPR tail_at "${at} + ${root_length}")
  string(SUBSTRING "${ARG_CONTENT}" ${tail_at} -1 tail)
  mirava_write_if_changed(${ARG_OUTPUT} "${head}${new_root}\n<style><![CDATA[\n${css}]]></style>${tail}")
endfunction()

# mirava_art_check(NAME test DIRECTORY dir FILES path=WxH...)
# A test that every file exists below DIRECTORY as a picture (BMP, PNG or SVG) of exactly its size.
function(mirava_art_check)
  cmake_parse_arguments(ARG "" "NAME;DIRECTORY" "FILES" ${ARGN})
  set(manifest ${CMAKE_CURRENT_BINARY_DIR}/${ARG_NAME}.txt)
  list(JOIN ARG_FILES "\n" lines)
  mirava_write_if_changed(${manifest} "${lines}\n")
  add_test(NAME ${ARG_NAME}
           COMMAND ${CMAKE_COMMAND} -DDIRECTORY=${ARG_DIRECTORY} -DMANIFEST=${manifest}
                   -P ${PROJECT_SOURCE_DIR}/cmake/MiravaCheckArt.cmake)
  set_tests_properties(${ARG_NAME} PROPERTIES LABELS "art;integration" TIMEOUT 60)
endfunction()
