#pragma once

#include <QColor>

class IConsoleServices;

// The curve operations the decoding needs, so that tests can record what is drawn.
class CurveCalls {
  public:
    virtual ~CurveCalls() = default;
    // 0 on success.
    virtual int SetScale(int unit, int span) = 0;
    virtual void DrawGrid() = 0;
    virtual void DrawSeries(QRgb colour, const int* times, const int* temps, unsigned count,
                            int redrawGrid) = 0;
    virtual void Invalidate() = 0;
};

// The console's curve; without one nothing is drawn and every scale is taken.
class ConsoleCurve final : public CurveCalls {
  public:
    explicit ConsoleCurve(IConsoleServices& console) : console_(console) {}
    int SetScale(int unit, int span) override;
    void DrawGrid() override;
    void DrawSeries(QRgb colour, const int* times, const int* temps, unsigned count,
                    int redrawGrid) override;
    void Invalidate() override;

  private:
    IConsoleServices& console_;
};
