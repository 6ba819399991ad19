# The Debian packages of the QML modules the UI loads: every module a QML file
# of resources/qml imports (plus the Controls style the app picks), followed
# through the non-optional "import"/"depends" lines of the installed qmldir
# files, each mapped to the package that owns it. shlibdeps cannot see these:
# the engine loads them at run time.
#
# lumasong_qml_depends(<out-var> MODULES <extra module>... QML_FILES <file>...)
function(lumasong_qml_depends out)
  cmake_parse_arguments(D "" "" "MODULES;QML_FILES" ${ARGN})

  set(qtpaths "")
  if(TARGET Qt6::qtpaths)
    get_target_property(qtpaths Qt6::qtpaths IMPORTED_LOCATION)
  endif()
  if(NOT qtpaths)
    find_program(qtpaths NAMES qtpaths6 qtpaths PATHS /usr/lib/qt6/bin)
  endif()
  execute_process(COMMAND ${qtpaths} --query QT_INSTALL_QML OUTPUT_VARIABLE qml_root
                  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)

  set(pending ${D_MODULES})
  foreach(file IN LISTS D_QML_FILES)
    file(STRINGS ${file} lines REGEX "^[ \t]*import[ \t]+[A-Za-z]")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*import[ \t]+([A-Za-z0-9_.]+).*$" "\\1" module "${line}")
      list(APPEND pending ${module})
    endforeach()
  endforeach()

  set(seen "")
  set(packages "")
  while(pending)
    list(POP_FRONT pending module)
    if(module IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${module})
    string(REPLACE "." "/" dir "${module}")
    set(qmldir "${qml_root}/${dir}/qmldir")
    if(NOT EXISTS "${qmldir}")
      # A module this machine does not have is not needed by what runs here.
      message(STATUS "QML module ${module} is not installed; not a package dependency")
      continue()
    endif()
    execute_process(COMMAND dpkg-query -S "${qmldir}" OUTPUT_VARIABLE owner RESULT_VARIABLE failed
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(failed)
      message(WARNING "No Debian package owns ${qmldir}; the .deb will not depend on QML module ${module}")
    else()
      string(REGEX REPLACE ":.*$" "" owner "${owner}")
      list(APPEND packages ${owner})
    endif()
    file(STRINGS "${qmldir}" lines REGEX "^(import|depends)[ \t]")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^(import|depends)[ \t]+([A-Za-z0-9_.]+).*$" "\\2" next "${line}")
      list(APPEND pending ${next})
    endforeach()
  endwhile()
  list(REMOVE_DUPLICATES packages)
  list(SORT packages)
  set(${out} ${packages} PARENT_SCOPE)
endfunction()
