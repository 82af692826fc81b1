#pragma once

#include <cstdint>

// 0xAARRGGBB, as the curve surface takes it.
using CurveColour = unsigned int;

// The curve operations the decoding needs, so that tests can record what is drawn.
class CurveCalls {
  public:
    virtual ~CurveCalls() = default;
    // 0 on success.
    virtual int SetScale(int unit, int span) = 0;
    virtual void DrawGrid() = 0;
    virtual void DrawSeries(CurveColour colour, const int* times, const int* temps, unsigned count,
                            int redrawGrid) = 0;
    virtual void Invalidate() = 0;
};

// For decoding without a curve: nothing is drawn and every scale is taken.
class NoCurve final : public CurveCalls {
  public:
    int SetScale(int, int) override { return 0; }
    void DrawGrid() override {}
    void DrawSeries(CurveColour, const int*, const int*, unsigned, int) override {}
    void Invalidate() override {}
};
