# How the suite's shared libraries link. Every library binds its calls to its own functions to
# itself (-Bsymbolic-functions), so that the loader resolves no symbol a library defines for its
# own use. The sibling modules, whose interface is their exported procedures and the suite's
# variables (SUITE_EXPORT_AS, suite/data.h), also hide every other symbol: what the loader
# relocates at start is what another library calls.
function(menu_library_linkage)
  set(self_bound runtime classlib WOX71 TULVA qtdisplay host_desktop)
  set(hidden RD71 DUNF SENT8 KEB PIRDA MIZ provider_common)
  foreach(target IN LISTS self_bound hidden)
    if(NOT TARGET ${target})
      continue()
    endif()
    get_target_property(kind ${target} TYPE)
    if(kind STREQUAL "SHARED_LIBRARY" OR kind STREQUAL "MODULE_LIBRARY")
      set_property(TARGET ${target} APPEND PROPERTY LINK_OPTIONS "LINKER:-Bsymbolic-functions")
    endif()
  endforeach()
  foreach(target IN LISTS hidden)
    if(TARGET ${target})
      set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
    endif()
  endforeach()
endfunction()
