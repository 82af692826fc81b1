#include "console_curve.h"

#include "console_services.h"
#include "curve_surface.h"

int ConsoleCurve::SetScale(int unit, int span) {
    CurveSurface* curve = console_.Curve();
    return curve ? curve->SetScale(unit, span) : 0;
}

void ConsoleCurve::DrawGrid() {
    if (CurveSurface* curve = console_.Curve()) {
        curve->DrawGrid();
    }
}

void ConsoleCurve::DrawSeries(CurveColour colour, const int* times, const int* temps,
                              unsigned count, int redrawGrid) {
    if (CurveSurface* curve = console_.Curve()) {
        curve->DrawSeries(colour, times, temps, count, redrawGrid);
    }
}

void ConsoleCurve::Invalidate() {
    console_.InvalidateCurve();
}
