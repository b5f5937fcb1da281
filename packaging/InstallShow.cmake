# Installs the bundled show: the files at the top of its build folder, without the build's own files (the
# folder is also where CMake keeps the demo generators' build state).
file(GLOB show_files LIST_DIRECTORIES false "${kyrel_show_dir}/*")
list(FILTER show_files EXCLUDE REGEX "(\\.stamp|\\.cmake|/Makefile)$")
file(INSTALL ${show_files} DESTINATION "${CMAKE_INSTALL_PREFIX}/share/kyrel/demo")
