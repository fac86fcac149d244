# Build rules for the art that ships as text (SVG): rendered at build time, never committed.
# rsvg-convert (Debian: librsvg2-bin) renders SVG to PNG; mirava-bmp makes the 24-bit BMPs.

find_program(RSVG_CONVERT rsvg-convert REQUIRED)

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
  add_custom_command(
    OUTPUT ${ARG_OUTPUT}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
    COMMAND ${RSVG_CONVERT} ${size_args} -o ${ARG_OUTPUT} ${ARG_SOURCE}
    DEPENDS ${ARG_SOURCE} ${ARG_DEPENDS}
    COMMENT "Rendering ${ARG_OUTPUT}"
    VERBATIM)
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
  add_custom_command(
    OUTPUT ${ARG_OUTPUT}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
    COMMAND mirava-bmp ${ARG_SOURCE} ${ARG_OUTPUT} ${extra_args}
    DEPENDS ${ARG_SOURCE} mirava-bmp
    COMMENT "Converting ${ARG_OUTPUT}"
    VERBATIM)
endfunction()
