#include "imaging/core/ieblend.h"

void IEBlend(const TRGB& source, TRGB& dest, TIERenderOperation op)
{
    if (op == ielNormal)
        dest = source;
}

void IEBlendRGBA(const TRGBA& source, TRGBA& dest, TIERenderOperation op)
{
    TRGB s{source.b, source.g, source.r}, d{dest.b, dest.g, dest.r};
    IEBlend(s, d, op);
    dest.b = d.b;
    dest.g = d.g;
    dest.r = d.r;
}
