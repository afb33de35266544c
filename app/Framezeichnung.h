// The drawing frame of the main window: holds the picture, scrolls when it is larger.
#pragma once

#include <QScrollArea>

#include "Canvas.h"

class TfrZeichnung : public QScrollArea {
  Q_OBJECT
 public:
  explicit TfrZeichnung(QWidget* parent = nullptr);

  // The picture; its size is the picture's size, set by whoever computes into it.
  platform::PictureImage* imgZeichnung = nullptr;
};
