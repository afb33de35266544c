// What the two region dialogs ("Neuer Bereich" and "Bereich") share: their layout, the
// 80-bit fields behind the edits, the edits' change handlers and key filter, and
// re-enabling the main window when they hide.
#pragma once

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <cstdint>

class TRegionDialog : public QWidget
{
    Q_OBJECT
public:
    explicit TRegionDialog(QWidget* parent = nullptr);

    QGroupBox* gbBildbereich = nullptr;
    QLabel* bfLeft = nullptr;
    QLabel* bfRight = nullptr;
    QLabel* bfTop = nullptr;
    QLabel* bfBottom = nullptr;
    QLineEdit* tfLeft = nullptr;
    QLineEdit* tfRight = nullptr;
    QLineEdit* tfTop = nullptr;
    QLineEdit* tfBottom = nullptr;
    QGroupBox* gbJuliaKonstante = nullptr;
    QLabel* bfJuliaX = nullptr;
    QLabel* bfJuliay = nullptr;
    QLineEdit* tfJuliaX = nullptr;
    QLineEdit* tfJuliaY = nullptr;
    QLabel* bfTiefe = nullptr;
    QLineEdit* tfTiefe = nullptr;
    QPushButton* bsOK = nullptr;
    QPushButton* bsAbort = nullptr;

    // What OK passes to the engine; the edits show them with 18 digits only.
    long double RegionLeft = 0;
    long double RegionRight = 0;
    long double RegionTop = 0;
    long double RegionBottom = 0;
    long double JuliaX = 0;
    long double JuliaY = 0;
    int32_t DepthValue = 0;

    void tfLeftChange();
    void tfRightChange();
    void tfTopChange();
    void tfBottomChange();
    void tfJuliaXChange();
    void tfJuliaYChange();
    void tfTiefeChange();
    // Key filter of the six real-number edits.
    void tfRightKeyPress(QObject* Sender, QChar& Key);
    void FormHide();

protected:
    // Fills the edits in the order both dialogs use: bounds, depth, Julia constant.
    void FillEdits();
    // Text of id in the current language.
    static QString Text(int id);
    // The message for a depth text that is no number (the depth range message).
    virtual int DepthMessageId() const = 0;

    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void RealChange(QLineEdit* edit, long double& field);
};
