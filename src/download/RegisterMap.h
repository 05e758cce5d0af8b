#pragma once

#include <QString>

// Where the logger keeps what a download reads and writes. Register numbers
// are 1-based; a frame carries the number minus 1 (the wire address).
class RegisterMap
{
public:
    // "VR30" exactly selects the 30-tag model; any other text the 110-tag model.
    explicit RegisterMap(const QString &model);

    static constexpr int DeviceNameRegister = 1;
    static constexpr int DeviceNameCount = 9;
    static constexpr int SerialNumberCount = 8;
    static constexpr int TagNameCount = 9;
    static constexpr int CapacityRegister = 10001;
    static constexpr int LatestAddressRegister = 10003;
    static constexpr int CloudFilterRegister = 10005;
    static constexpr int ReadPointerRegister = 10006;
    static constexpr int RecordCount = 8;
    static constexpr int MaxTagCount = 110;

    bool isVR30() const { return m_vr30; }
    int tagCount() const { return m_vr30 ? 30 : 110; }
    int serialNumberRegister() const { return m_vr30 ? 5130 : 5249; }
    // Wire address of tag t's name (t from 1 to tagCount()); 0 outside that range.
    int tagNameAddress(int tag) const;
    // The register number read for tag t's name: its wire address + 1.
    int tagNameRegister(int tag) const { return tagNameAddress(tag) + 1; }

private:
    bool m_vr30;
};
