// Bound coherent neutron scattering lengths in fm (Sears, Neutron News 3
// (1992), as published in International Tables for Crystallography Vol. C).
// Po, At, Rn, Fr and Ac have no tabulated length.
#include "crystal/tables/neutron_lengths.hpp"

namespace korva {

extern const std::array<NeutronEntry, kNeutronTableSize> neutron_table = {{
    {"H   ", -3.739f, true},   // 1
    {"He  ", 3.26f, true},     // 2
    {"Li  ", -1.9f, true},     // 3
    {"Be  ", 7.79f, true},     // 4
    {"B   ", 5.3f, true},      // 5
    {"C   ", 6.646f, true},    // 6
    {"N   ", 9.36f, true},     // 7
    {"O   ", 5.803f, true},    // 8
    {"F   ", 5.654f, true},    // 9
    {"Ne  ", 4.547f, true},    // 10
    {"Na  ", 3.63f, true},     // 11
    {"Mg  ", 5.375f, true},    // 12
    {"Al  ", 3.449f, true},    // 13
    {"Siv ", 4.149f, true},    // 14
    {"P   ", 5.13f, true},     // 15
    {"S   ", 2.847f, true},    // 16
    {"Cl  ", 9.577f, true},    // 17
    {"Ar  ", 1.909f, true},    // 18
    {"K   ", 3.71f, true},     // 19
    {"Ca  ", 4.9f, true},      // 20
    {"Sc  ", 12.29f, true},    // 21
    {"Ti  ", -3.438f, true},   // 22
    {"V   ", -0.3824f, true},  // 23
    {"Cr  ", 3.635f, true},    // 24
    {"Mn  ", -3.73f, true},    // 25
    {"Fe  ", 9.54f, true},     // 26
    {"Co  ", 2.5f, true},      // 27
    {"Ni  ", 10.3f, true},     // 28
    {"Cu  ", 7.718f, true},    // 29
    {"Zn  ", 5.689f, true},    // 30
    {"Ga  ", 7.2879f, true},   // 31
    {"Ge  ", 8.1929f, true},   // 32
    {"As  ", 6.58f, true},     // 33
    {"Se  ", 7.97f, true},     // 34
    {"Br  ", 6.795f, true},    // 35
    {"Kr  ", 7.8f, true},      // 36
    {"Rb  ", 7.08f, true},     // 37
    {"Sr  ", 7.02f, true},     // 38
    {"Y   ", 7.75f, true},     // 39
    {"Zr  ", 7.16f, true},     // 40
    {"Nb  ", 7.054f, true},    // 41
    {"Mo  ", 6.95f, true},     // 42
    {"Tc  ", 6.8f, true},      // 43
    {"Ru  ", 7.21f, true},     // 44
    {"Rh  ", 5.88f, true},     // 45
    {"Pd  ", 5.91f, true},     // 46
    {"Ag  ", 5.922f, true},    // 47
    {"Cd  ", 5.1f, true},      // 48
    {"In  ", 4.065f, true},    // 49
    {"Sn  ", 6.2257f, true},   // 50
    {"Sb  ", 5.57f, true},     // 51
    {"Te  ", 5.8f, true},      // 52
    {"I   ", 5.28f, true},     // 53
    {"Xe  ", 4.85f, true},     // 54
    {"Cs  ", 5.42f, true},     // 55
    {"Ba  ", 5.06f, true},     // 56
    {"La  ", 8.24f, true},     // 57
    {"Ce  ", 4.84f, true},     // 58
    {"Pr  ", 4.45f, true},     // 59
    {"Nd  ", 7.69f, true},     // 60
    {"Pm  ", 12.6f, true},     // 61
    {"Sm  ", 4.2f, true},      // 62
    {"Eu  ", 6.73f, true},     // 63
    {"Gd  ", 9.5f, true},      // 64
    {"Tb  ", 7.38f, true},     // 65
    {"Dy  ", 16.9f, true},     // 66
    {"Ho  ", 8.08f, true},     // 67
    {"Er  ", 8.03f, true},     // 68
    {"Tm  ", 7.07f, true},     // 69
    {"Yb  ", 12.41f, true},    // 70
    {"Lu  ", 7.21f, true},     // 71
    {"Hf  ", 7.77f, true},     // 72
    {"Ta  ", 6.91f, true},     // 73
    {"W   ", 4.77f, true},     // 74
    {"Re  ", 9.2f, true},      // 75
    {"Os  ", 11.0f, true},     // 76
    {"Ir  ", 10.6f, true},     // 77
    {"Pt  ", 9.6f, true},      // 78
    {"Au  ", 7.63f, true},     // 79
    {"Hg  ", 12.692f, true},   // 80
    {"Tl  ", 8.776f, true},    // 81
    {"Pb  ", 9.4017f, true},   // 82
    {"Bi  ", 8.5307f, true},   // 83
    {"Po  ", 0.0f, false},     // 84
    {"At  ", 0.0f, false},     // 85
    {"Rn  ", 0.0f, false},     // 86
    {"Fr  ", 0.0f, false},     // 87
    {"Ra  ", 10.0f, true},     // 88
    {"Ac  ", 0.0f, false},     // 89
    {"Th  ", 10.63f, true},    // 90
    {"Pa  ", 9.1f, true},      // 91
    {"U   ", 8.417f, true},    // 92
}};

}  // namespace korva
