// What the report's writers share: the platforms, the figures of a run in
// the catalogue's order.
#include "report.h"

namespace bench {

std::vector<std::string> Platforms()
{
    std::vector<std::string> all;
    for (const Entry &e : Catalogue())
        if (all.empty() || all.back() != e.platform)
            all.push_back(e.platform);
    return all;
}

std::vector<Figure> Listed(const Run &run)
{
    std::vector<Figure> list;
    for (const Entry &e : Catalogue()) {
        if (run.platform != e.platform)
            continue;
        const Figure *f = run.figures.Get(e.name);
        if (f) {
            list.push_back(*f);
            continue;
        }
        Figure missing;
        missing.name = e.name;
        list.push_back(missing);
    }
    return list;
}

}  // namespace bench
