#include "download/RegisterMap.h"

namespace {

// Tags 1 to 10 sit at irregular places; from tag 11 on the names follow at a fixed stride.
constexpr int VR30FirstTen[10] = {211, 240, 269, 298, 327, 350, 373, 386, 399, 412};
constexpr int VR31FirstTen[10] = {213, 242, 271, 300, 329, 352, 375, 388, 401, 414};

} // namespace

RegisterMap::RegisterMap(const QString &model)
    : m_vr30(model == QLatin1String("VR30"))
{}

int RegisterMap::tagNameAddress(int tag) const
{
    if (tag < 1 || tag > tagCount())
        return 0;
    if (tag <= 10)
        return m_vr30 ? VR30FirstTen[tag - 1] : VR31FirstTen[tag - 1];
    return m_vr30 ? 428 + 27 * (tag - 11) : 430 + 22 * (tag - 11);
}
