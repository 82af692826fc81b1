#pragma once

#include <cstdint>

#include <QString>

class CurveSurface;
class IPrompts;

// What the station containers and pages need of the console that owns them.
class IConsoleServices {
  public:
    virtual ~IConsoleServices() = default;

    // Returns 0 queued, -1 text length out of range, -2 no open connection (or a broadcast's
    // result on "ethernet_udp").
    virtual int SubmitCommand(const QString& text, int timeoutSeconds) = 0;
    virtual int SubmitRangeCommand(const QString& text, int timeoutSeconds) = 0;
    // Message line; seconds 0 keeps the text until replaced.
    virtual int ShowMessage(const QString& text, int seconds) = 0;

    // One status sample of channels 1..3 for the recorder and the live curve.
    virtual int RecordSample(uint16_t ch1, uint16_t ch2, uint16_t ch3) = 0;
    // The station's unit changed: sets tempUnit and has the curve rescaled after this reply.
    virtual void PostUnitChange(int unit) = 0;
    virtual int TempUnit() const = 0;

    // The console's curve; may be null when it could not be prepared.
    virtual CurveSurface* Curve() = 0;
    virtual void InvalidateCurve() = 0;

    virtual IPrompts& Prompts() = 0;

    // Read by the operation pages' polling.
    virtual bool IsOpen() const = 0;
    virtual uint8_t EndAddress() const = 0;
    virtual bool IsFileSending() const = 0;
};
