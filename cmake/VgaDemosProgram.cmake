# vga_demos_add_program: one call makes a program on the screen library, as
# the project's own programs are made. Included by the installed CMake
# package (find_package(VgaDemos)) and by the project's own build.
#
#   vga_demos_add_program(<name>
#       SOURCES <source>...
#       [LIBRARIES <library>...]
#       [STATIC]
#       [DESCRIPTION "<what it shows, in one line>"]
#       [MANUAL <page>.<section>.scd [MANUAL_INCLUDES <file>...] | MANUAL_STUB]
#       [DESKTOP <entry>.desktop | DESKTOP_ENTRY]
#       [COMPONENT <component>])
#
# Makes the executable <name> from the sources (C or C++), linked with the
# libraries and with the screen library: the shared one (VgaDemos::screen),
# or with STATIC the static one (VgaDemos::screen_static). Installs it in the
# binary folder. On Linux, MANUAL renders the scdoc source (with scdoc, which
# it needs) to the manual page it names, section from the file name, and
# installs it; a line "%include FILE" in the source stands for FILE beside it,
# which MANUAL_INCLUDES lists so that a change to it renders the page again.
# DESKTOP installs the desktop entry.
#
# A program that has no manual page or desktop entry of its own gets them
# made from its name and DESCRIPTION, a line such as "a wave of colours"
# (lower case, no full stop, as a manual page's NAME line has it). With
# MANUAL_STUB, the manual page <name>(6): NAME ("<name> - <description>"),
# SYNOPSIS, DESCRIPTION, ENVIRONMENT (the settings, which
# vga-demos-settings(7) lists) and EXIT STATUS, rendered and installed as
# MANUAL's are (scdoc needed). With DESKTOP_ENTRY, the desktop entry
# <name>.desktop: Name (the name with a capital), Comment (the description
# with a capital), Exec=<name>, Terminal=false, Type=Application,
# Categories=Game;. The description is taken literally in both.
#
# COMPONENT puts all of these in that install component. In a browser build (emcmake) the program is its web page
# instead, where the build has a way to make one (the command add_web_page),
# and nothing is installed.

include_guard(GLOBAL)
include(GNUInstallDirs)

if(NOT VGA_DEMOS_RENDER_PAGE)
  set(VGA_DEMOS_RENDER_PAGE ${CMAKE_CURRENT_LIST_DIR}/render_page.cmake)
endif()

# The description with its first letter in capitals.
function(_vga_demos_capitalised text output)
  string(SUBSTRING "${text}" 0 1 first)
  string(SUBSTRING "${text}" 1 -1 rest)
  string(TOUPPER "${first}" first)
  set(${output} "${first}${rest}" PARENT_SCOPE)
endfunction()

# Writes <name>.6.scd, the manual page of a program that has none of its
# own, into the current binary folder and returns its path. The description
# is escaped so that scdoc shows its *, _ and \ as they are.
function(_vga_demos_manual_stub name description output)
  string(REGEX REPLACE "([\\\\*_])" "\\\\\\1" description "${description}")
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${name}.6.scd)
  file(CONFIGURE OUTPUT ${source} @ONLY CONTENT [=[
@name@(6) "VGA demos"

# NAME

@name@ - @description@

# SYNOPSIS

*@name@*

# DESCRIPTION

*@name@* shows @description@. It is a program on the VGA demos' screen
services: the picture is shown in a window when there is a display, else on
the terminal when standard output is one, else nowhere. Any key ends it.

*@name@* takes no arguments.

# ENVIRONMENT

The variables whose names begin with *SCREEN_* choose how the picture is
shown, captured or ended; none of them changes what is drawn. They are listed
in *vga-demos-settings*(7).

# EXIT STATUS

*0*
	A normal end: a key, the end of standard input, the frame limit, the
	window closed.

*5*, *6*, *11*
	A run-time error stop; its message on standard output names the error.

*1*
	The program could not start (a bad setting, an output that cannot be
	opened), or a screenshot or recording could not be written.

*128* + _n_
	Ended by the signal _n_: *SIGINT*, *SIGTERM* or *SIGHUP*.

# SEE ALSO

*vga-demos-settings*(7)
]=])
  set(${output} ${source} PARENT_SCOPE)
endfunction()

# Writes <name>.desktop, the desktop entry of a program that has none of its
# own, into the current binary folder and returns its path. A desktop
# entry's string values take \ as an escape, so it is doubled.
function(_vga_demos_desktop_entry name description output)
  _vga_demos_capitalised("${name}" title)
  _vga_demos_capitalised("${description}" comment)
  string(REPLACE "\\" "\\\\" comment "${comment}")
  set(entry ${CMAKE_CURRENT_BINARY_DIR}/${name}.desktop)
  file(CONFIGURE OUTPUT ${entry} @ONLY CONTENT [=[
[Desktop Entry]
Type=Application
Name=@title@
Comment=@comment@
Exec=@name@
Terminal=false
Categories=Game;
]=])
  set(${output} ${entry} PARENT_SCOPE)
endfunction()

function(vga_demos_add_program name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "STATIC;MANUAL_STUB;DESKTOP_ENTRY" "DESCRIPTION;MANUAL;DESKTOP;COMPONENT"
                        "SOURCES;LIBRARIES;MANUAL_INCLUDES")
  set(problem)
  if(arg_UNPARSED_ARGUMENTS)
    set(problem "unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  elseif(NOT arg_SOURCES)
    set(problem "no SOURCES")
  elseif(arg_MANUAL AND arg_MANUAL_STUB)
    set(problem "MANUAL and MANUAL_STUB both name a manual page")
  elseif(arg_DESKTOP AND arg_DESKTOP_ENTRY)
    set(problem "DESKTOP and DESKTOP_ENTRY both name a desktop entry")
  elseif((arg_MANUAL_STUB OR arg_DESKTOP_ENTRY) AND "${arg_DESCRIPTION}" STREQUAL "")
    set(problem "MANUAL_STUB and DESKTOP_ENTRY need a DESCRIPTION")
  elseif(arg_DESCRIPTION MATCHES "[\n\r]")
    set(problem "DESCRIPTION is more than one line")
  endif()
  if(problem)
    message(FATAL_ERROR "vga_demos_add_program(${name}): ${problem}")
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

  if(arg_MANUAL_STUB)
    _vga_demos_manual_stub(${name} "${arg_DESCRIPTION}" arg_MANUAL)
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
  if(arg_DESKTOP_ENTRY)
    _vga_demos_desktop_entry(${name} "${arg_DESCRIPTION}" arg_DESKTOP)
  endif()
  if(arg_DESKTOP)
    install(FILES ${arg_DESKTOP} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications ${component})
  endif()
endfunction()
