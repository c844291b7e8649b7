# Run at install time (install(CODE), see suite_install_desktop_entries): installs the desktop
# entry _suite_entry into <prefix>/<_suite_datadir>/applications with its Exec program made the
# absolute path of the installed program, <prefix>/<_suite_bindir>/<program>, so that the menu and
# the file manager start it from any prefix, whether or not that prefix's bin is on PATH. DESTDIR
# stages the file but stays out of the path. _suite_stage is a folder of the build tree.
# A relative prefix (cmake --install --prefix relprefix) is taken from the folder the install runs
# in, as cmake takes it for the installed files: the menu starts programs from elsewhere.
get_filename_component(_suite_prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
get_filename_component(_suite_name "${_suite_entry}" NAME)
file(READ "${_suite_entry}" _suite_text)
string(REGEX MATCH "\nExec=[^\n]*" _suite_line "\n${_suite_text}")
if(_suite_line)
  string(REGEX REPLACE "^\nExec=([^ ]+).*$" "\\1" _suite_program "${_suite_line}")
  string(REGEX REPLACE "^\nExec=[^ ]+" "" _suite_rest "${_suite_line}")
  if(NOT _suite_program MATCHES "/")
    set(_suite_path "${_suite_prefix}/${_suite_bindir}/${_suite_program}")
    if(NOT _suite_path MATCHES "^[A-Za-z0-9_./+,@=-]+$")
      # A quoted argument: ", `, $ and \ take a backslash, the file's string escapes then double
      # every backslash, and % is written %%.
      string(REPLACE "\\" "\\\\\\\\" _suite_path "${_suite_path}")
      string(REPLACE "\"" "\\\\\"" _suite_path "${_suite_path}")
      string(REPLACE "`" "\\\\`" _suite_path "${_suite_path}")
      string(REPLACE "$" "\\\\$" _suite_path "${_suite_path}")
      string(REPLACE "%" "%%" _suite_path "${_suite_path}")
      set(_suite_path "\"${_suite_path}\"")
    endif()
    string(REPLACE "${_suite_line}" "\nExec=${_suite_path}${_suite_rest}" _suite_text
                   "\n${_suite_text}")
    string(SUBSTRING "${_suite_text}" 1 -1 _suite_text)
  endif()
endif()
# A folder of this install's own: installs from one build tree may run at the same time.
string(RANDOM LENGTH 16 _suite_tag)
set(_suite_own "${_suite_stage}/${_suite_tag}")
file(MAKE_DIRECTORY "${_suite_own}")
file(WRITE "${_suite_own}/${_suite_name}" "${_suite_text}")
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${_suite_datadir}/applications" TYPE FILE
     FILES "${_suite_own}/${_suite_name}")
file(REMOVE_RECURSE "${_suite_own}")
