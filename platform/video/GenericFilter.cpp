/*
 * Forwards a video's start, frames, stop and abandonment to the connected logger. Start and data
 * throw when no logger is connected, while stop and abort then do nothing, so ending an
 * unconnected filter is harmless.
 */
#include "GenericFilter.h"

#include "VideoLogger.h"

#include <stdexcept>

std::function<void()> TVLGenericFilter::OnStartCommand;

void TVLGenericFilter::SendStartCommand(int32_t width, int32_t height, int32_t framePeriod) {
  if (!output_) throw std::runtime_error("The video filter has no output.");
  if (OnStartCommand) OnStartCommand();
  output_->Start(width, height, framePeriod);
}

void TVLGenericFilter::SendData(TVLCVideoBuffer buffer) {
  if (!output_) throw std::runtime_error("The video filter has no output.");
  output_->Write(buffer);
}

void TVLGenericFilter::SendStopCommand() {
  if (output_) output_->Stop();
}

void TVLGenericFilter::SendAbortCommand() {
  if (output_) output_->Abandon();
}
