// The page's files, built into the program (page_assets.cpp is made by
// page_assets.cmake from tool/serve/page/ and the uPlot package).
#ifndef TOLVEX_TOOL_SERVE_PAGE_ASSETS_H
#define TOLVEX_TOOL_SERVE_PAGE_ASSETS_H

#include <cstddef>
#include <string>

namespace tolvexserve {

struct PageAsset {
    const char *path;  // "/", "/assets/page.js", ...
    const char *contentType;
    const unsigned char *data;
    std::size_t size;
};

// nullptr for a path that is no file of the page.
const PageAsset *FindPageAsset(const std::string &path);

}  // namespace tolvexserve

#endif
