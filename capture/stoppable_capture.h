#pragma once

// What the registry of live captures needs of a capture: a request to end. The capture thread
// registers itself through this, so the registry knows nothing more of it.
class StoppableCapture {
  public:
    // Ends the capture after its read under way; may come from any thread.
    virtual void Terminate() = 0;

  protected:
    ~StoppableCapture() = default;
};
