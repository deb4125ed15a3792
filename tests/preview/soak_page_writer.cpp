// Writes the soak's HTML page of a hand-made three-hour flight to PAGE, for the browser test of
// the page until a real soak's page takes its place: soak_page_writer PAGE [--windows]
// (--windows: a flight that sampled handles and GDI objects instead of open files).
#include <cstdio>
#include <cstring>
#include <fstream>

#include "inprocess/synthetic_soak_report.h"
#include "tools/preview/soak/soak_html.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3 || (argc == 3 && std::strcmp(argv[2], "--windows") != 0)) {
        std::fprintf(stderr, "usage: soak_page_writer PAGE [--windows]\n");
        return 2;
    }
    std::ofstream page(argv[1], std::ios::binary);
    page << gauge_preview::SoakHtml(soak_samples::ThreeHourFlight(argc == 3));
    page.close();
    if (!page) {
        std::fprintf(stderr, "%s: cannot be written\n", argv[1]);
        return 1;
    }
    return 0;
}
