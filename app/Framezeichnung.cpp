#include "Framezeichnung.h"

TfrZeichnung::TfrZeichnung(QWidget* parent) : QScrollArea(parent) {
  setFrameShape(QFrame::NoFrame);
  // The picture keeps its own size; the frame scrolls instead of scaling it.
  setWidgetResizable(false);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  imgZeichnung = new platform::PictureImage();
  imgZeichnung->setObjectName("imgZeichnung");
  imgZeichnung->SetSize(800, 600);
  setWidget(imgZeichnung);
}
