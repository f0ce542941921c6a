# ListView1: the list widget over the model, with the adders and the editing logic.
# Included from src/CMakeLists.txt after intake/.
add_library(plicato_filelistview STATIC
  ${CMAKE_CURRENT_LIST_DIR}/filelistview.h ${CMAKE_CURRENT_LIST_DIR}/filelistview.cpp
)
target_link_libraries(plicato_filelistview PUBLIC plicato_listediting plicato_intake Qt6::Widgets)
