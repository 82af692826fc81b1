#pragma once

#include <QScrollArea>

// Holds the console's body in the window's splitter. Alone it is as tall as the body needs, so
// nothing is ever cut; while a panel below shares the window it may get shorter than that and
// the body scrolls, so that the panel keeps its rows on a small screen.
class BodyArea : public QScrollArea {
    Q_OBJECT
  public:
    // Shortest the body gets while shared: its connection row and part of the pages stay.
    static constexpr int kSharedMinimumHeight = 160;

    BodyArea(QWidget* body, QWidget* parent);

    // A panel below is shown (true) or hidden again.
    void SetShared(bool shared);
    bool shared() const { return shared_; }
    // The height the body needs to show everything.
    int BodyHeight() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void FollowBody();

    QWidget* body_;
    bool shared_ = false;
};
