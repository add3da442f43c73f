# Where an installation puts things. The program folder (programs, their
# libraries and every data file they read beside them) goes to one private
# folder, lib/kestrago, as build/bin is laid out; bin/ only holds links to
# the commands a user types, and share/ the desktop's files.

include(GNUInstallDirs)

# Not CMAKE_INSTALL_LIBDIR: on Debian that is a multiarch folder meant for
# public libraries, and ours are private to the programs.
set(KESTRA_INSTALL_PROGRAM_DIR lib/kestrago)

# Installed programs find their libraries in their own folder.
set(CMAKE_INSTALL_RPATH "$ORIGIN")

# kestra_install_program(target): the program into the program folder.
function(kestra_install_program target)
  install(TARGETS ${target} RUNTIME DESTINATION ${KESTRA_INSTALL_PROGRAM_DIR})
endfunction()

# kestra_install_library(target): a shared library into the program folder.
function(kestra_install_library target)
  install(TARGETS ${target} LIBRARY DESTINATION ${KESTRA_INSTALL_PROGRAM_DIR})
endfunction()

# kestra_install_command(name): bin/<name> as a relative link to the program
# of that name in the program folder, so the installation can be moved.
function(kestra_install_command name)
  file(RELATIVE_PATH target /${CMAKE_INSTALL_BINDIR} /${KESTRA_INSTALL_PROGRAM_DIR}/${name})
  install(CODE "
    set(link \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${name}\")
    file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    file(CREATE_LINK \"${target}\" \"\${link}\" SYMBOLIC)
    message(STATUS \"Installing: \${link} -> ${target}\")")
endfunction()
