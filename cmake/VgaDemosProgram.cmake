# vga_demos_add_program: one call makes a program on the screen library, as
# the project's own programs are made. Included by the installed CMake
# package (find_package(VgaDemos)) and by the project's own build.
#
#   vga_demos_add_program(<name>
#       SOURCES <source>...
#       [LIBRARIES <library>...]
#       [STATIC]
#       [MANUAL <page>.<section>.scd [MANUAL_INCLUDES <file>...]]
#       [DESKTOP <entry>.desktop]
#       [COMPONENT <component>])
#
# Makes the executable <name> from the sources (C or C++), linked with the
# libraries and with the screen library: the shared one (VgaDemos::screen),
# or with STATIC the static one (VgaDemos::screen_static). Installs it in the
# binary folder. On Linux, MANUAL renders the scdoc source (with scdoc, which
# it needs) to the manual page it names, section from the file name, and
# installs it; a line "%include FILE" in the source stands for FILE beside it,
# which MANUAL_INCLUDES lists so that a change to it renders the page again.
# DESKTOP installs the desktop entry. COMPONENT puts all of these in that
# install component. In a browser build (emcmake) the program is its web page
# instead, where the build has a way to make one (the command add_web_page),
# and nothing is installed.

include_guard(GLOBAL)
include(GNUInstallDirs)

if(NOT VGA_DEMOS_RENDER_PAGE)
  set(VGA_DEMOS_RENDER_PAGE ${CMAKE_CURRENT_LIST_DIR}/render_page.cmake)
endif()

function(vga_demos_add_program name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "STATIC" "MANUAL;DESKTOP;COMPONENT" "SOURCES;LIBRARIES;MANUAL_INCLUDES")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "vga_demos_add_program(${name}): unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT arg_SOURCES)
    message(FATAL_ERROR "vga_demos_add_program(${name}): no SOURCES")
  endif()
  set(library VgaDemos::screen)
  if(arg_STATIC OR NOT TARGET VgaDemos::screen)
    set(library VgaDemos::screen_static)
  endif()
  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE ${arg_LIBRARIES} ${library})
  if(EMSCRIPTEN)
    if(COMMAND add_web_page)
      add_web_page(${name})
    endif()
    return()
  endif()

  set(component)
  if(arg_COMPONENT)
    set(component COMPONENT ${arg_COMPONENT})
  endif()
  install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} ${component})
  if(WIN32)
    return()
  endif()

  if(arg_MANUAL)
    cmake_path(ABSOLUTE_PATH arg_MANUAL BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} OUTPUT_VARIABLE source)
    cmake_path(GET source FILENAME source_name)
    if(NOT source_name MATCHES "^(.+)\\.([1-9][a-z]*)\\.scd$")
      message(FATAL_ERROR "vga_demos_add_program(${name}): MANUAL ${arg_MANUAL} is not named PAGE.SECTION.scd")
    endif()
    set(page ${CMAKE_MATCH_1}.${CMAKE_MATCH_2})
    string(SUBSTRING ${CMAKE_MATCH_2} 0 1 section)
    find_program(VGA_DEMOS_SCDOC scdoc)
    if(NOT VGA_DEMOS_SCDOC)
      message(FATAL_ERROR "vga_demos_add_program(${name}): MANUAL needs scdoc")
    endif()
    set(includes ${arg_MANUAL_INCLUDES})
    list(TRANSFORM includes PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ REGEX "^[^/]")
    set(output ${CMAKE_CURRENT_BINARY_DIR}/man/${page})
    add_custom_command(
      OUTPUT ${output} ${output}.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/man
      COMMAND ${CMAKE_COMMAND} -DSCDOC=${VGA_DEMOS_SCDOC} -DSOURCE=${source} -DPAGE=${output}
              -P ${VGA_DEMOS_RENDER_PAGE}
      DEPENDS ${source} ${includes} ${VGA_DEMOS_RENDER_PAGE}
      VERBATIM)
    add_custom_target(${name}_manual ALL DEPENDS ${output}.gz)
    install(FILES ${output}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section} ${component})
  endif()
  if(arg_DESKTOP)
    install(FILES ${arg_DESKTOP} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications ${component})
  endif()
endfunction()
