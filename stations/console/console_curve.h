#pragma once

#include "curve_calls.h"

class IConsoleServices;

// The console's curve; without one nothing is drawn and every scale is taken.
class ConsoleCurve final : public CurveCalls {
  public:
    explicit ConsoleCurve(IConsoleServices& console) : console_(console) {}
    int SetScale(int unit, int span) override;
    void DrawGrid() override;
    void DrawSeries(CurveColour colour, const int* times, const int* temps, unsigned count,
                    int redrawGrid) override;
    void Invalidate() override;

  private:
    IConsoleServices& console_;
};
