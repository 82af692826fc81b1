#pragma once

#include <array>
#include <optional>

#include "command_set.h"
#include "profile_editor.h"
#include "station_page.h"

class QComboBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;

// The profile editor page of model 7640: reads one of the 25 stored profiles into the grid,
// previews the grid on the curve, writes it back or deletes the profile.
class CRi7640_GraSetDlg : public CStationPage {
    Q_OBJECT

  public:
    explicit CRi7640_GraSetDlg(CStationContainer& container);

    // The grid refresh after every positive reply while the page is shown.
    void UpdateFromStation() override;

    void OnRead();
    void OnWrite();
    void OnDelete();
    void OnPreview();

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    struct Row {
        QLineEdit* temperature = nullptr;
        QLineEdit* air = nullptr;
        QLineEdit* time = nullptr;
    };

    void BuildLayout();
    // Profile number of the selected list entry.
    std::optional<int> Selected() const;
    std::array<ProfileRowText, 9> RowTexts() const;
    QWidget* FieldOf(InputField field, int index) const;
    // The submit result, or 1 when the outcome sends nothing.
    int FocusRefused(const CommandOutcome& refusal) const;
    void Send(const ProfileWriteRequest& request);
    // Says "no profile selected" when no list entry is; true then.
    bool NoneSelected();

    QLabel* numberLabel_ = nullptr;
    QComboBox* number_ = nullptr;
    QPushButton* read_ = nullptr;
    QPushButton* write_ = nullptr;
    QPushButton* delete_ = nullptr;
    QPushButton* preview_ = nullptr;
    QLabel* countLabel_ = nullptr;
    QLineEdit* count_ = nullptr;
    QLabel* totalLabel_ = nullptr;
    QLabel* total_ = nullptr;
    QLabel* tempeTitle_ = nullptr;
    QLabel* airTitle_ = nullptr;
    QLabel* timeTitle_ = nullptr;
    std::array<QLabel*, 9> rowLabels_{};
    std::array<Row, 9> rows_{};
};
