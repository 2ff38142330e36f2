#pragma once

#include <cstdint>
#include <vector>

#include "displayoutputctl/Transport.h"

// A service that answers every operation with a plausible value of its type (one HDMI display,
// mode 10) and keeps the calls it was sent.
class FakeService : public displayoutputctl::Transport {
  public:
    struct Sent {
        uint32_t code;
        std::vector<displayoutputctl::Argument> args;
    };

    std::vector<Sent> sent;
    int32_t setterAnswer = 0;  // what every setter answers
    bool dead = false;         // every transaction fails as with a dead peer

    displayoutputctl::Reply call(uint32_t code, const std::vector<displayoutputctl::Argument>& args,
                                 displayoutputctl::AidlType result) override;
    displayoutputctl::Reply callRaw(uint32_t,
                                    const std::vector<displayoutputctl::Argument>&) override {
        return {};
    }
};
