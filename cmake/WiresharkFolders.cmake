# Where the installed Wireshark looks for global Lua plugins and for extcap programs:
#   TARVEL_WIRESHARK_LUA_PLUGIN_DIR, TARVEL_WIRESHARK_EXTCAP_DIR
# relative to CMAKE_INSTALL_PREFIX when they lie under it (so DESTDIR and CPack work), absolute
# otherwise. Asked in this order:
#   1. Wireshark itself: `tshark -G folders` ("Global Lua Plugins", "Extcap path");
#   2. libwireshark-dev's wireshark.pc: the parent of its versioned `plugindir`, and
#      `libdir`/wireshark/extcap;
#   3. Debian's layout (Debian 12 and Ubuntu alike):
#      /usr/lib/<multiarch>/wireshark/plugins and /usr/lib/<multiarch>/wireshark/extcap.
# Either may be given instead: -DTARVEL_WIRESHARK_LUA_PLUGIN_DIR=... on the cmake line.

function(tarvel_relative_to_prefix path out)
  set(prefix "${CMAKE_INSTALL_PREFIX}/")
  string(LENGTH "${prefix}" length)
  string(SUBSTRING "${path}" 0 ${length} head)
  if(head STREQUAL prefix)
    string(SUBSTRING "${path}" ${length} -1 path)
  endif()
  set(${out} "${path}" PARENT_SCOPE)
endfunction()

if(NOT DEFINED TARVEL_WIRESHARK_LUA_PLUGIN_DIR OR NOT DEFINED TARVEL_WIRESHARK_EXTCAP_DIR)
  set(lua_dir "")
  set(extcap_dir "")
  set(found_by "")

  find_program(TARVEL_TSHARK tshark)
  if(TARVEL_TSHARK)
    execute_process(COMMAND ${TARVEL_TSHARK} -G folders
      OUTPUT_VARIABLE folders ERROR_QUIET RESULT_VARIABLE status TIMEOUT 60)
    if(status EQUAL 0)
      set(folders "\n${folders}")
      if(folders MATCHES "\nGlobal Lua Plugins:[ \t]*([^\n]+)")
        string(STRIP "${CMAKE_MATCH_1}" lua_dir)
      endif()
      # "Extcap path" until Wireshark 4.0, "Global Extcap path" since.
      if(folders MATCHES "\n(Global )?Extcap path:[ \t]*([^\n]+)")
        string(STRIP "${CMAKE_MATCH_2}" extcap_dir)
      endif()
      set(found_by "tshark -G folders")
    endif()
  endif()

  if(NOT lua_dir OR NOT extcap_dir)
    find_package(PkgConfig QUIET)
    if(PKG_CONFIG_FOUND)
      pkg_get_variable(pc_plugindir wireshark plugindir)
      pkg_get_variable(pc_libdir wireshark libdir)
      if(pc_plugindir AND pc_libdir)
        # plugindir is the versioned folder of compiled plugins; Lua plugins sit above it.
        get_filename_component(lua_dir "${pc_plugindir}" DIRECTORY)
        set(extcap_dir "${pc_libdir}/wireshark/extcap")
        set(found_by "wireshark.pc")
      endif()
    endif()
  endif()

  if(NOT lua_dir OR NOT extcap_dir)
    set(lua_dir "/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/wireshark/plugins")
    set(extcap_dir "/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/wireshark/extcap")
    set(found_by "Debian's layout")
  endif()

  tarvel_relative_to_prefix("${lua_dir}" lua_dir)
  tarvel_relative_to_prefix("${extcap_dir}" extcap_dir)
  message(STATUS "Wireshark's folders (${found_by}): Lua plugins ${lua_dir}, extcap ${extcap_dir}")
  set(TARVEL_WIRESHARK_LUA_PLUGIN_DIR "${lua_dir}" CACHE PATH
      "Wireshark's global Lua plugin folder, relative to the install prefix or absolute")
  set(TARVEL_WIRESHARK_EXTCAP_DIR "${extcap_dir}" CACHE PATH
      "Wireshark's global extcap folder, relative to the install prefix or absolute")
endif()
