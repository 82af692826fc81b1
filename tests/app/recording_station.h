/*
 * Lets a test see which station callbacks ran and in what order: each override appends its name to
 * one list, and those that return an int answer 0. Reply bytes are kept for command replies alone.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ichild_dlg.h"

// A station container that only records what the console calls on it.
class RecordingStation : public IChildDlg {
  public:
    void OnActivate() override { calls.push_back("Activate"); }
    void OnDeactivate() override { calls.push_back("Deactivate"); }
    int OnStatusQueryReply(const uint8_t*, int) override {
        calls.push_back("StatusQueryReply");
        return 0;
    }
    int OnCommandReply(const uint8_t* bytes, int length) override {
        calls.push_back("CommandReply");
        // Copies the bytes, so a test can still read them when the caller's buffer is gone or
        // reused.
        replies.emplace_back(bytes, bytes + length);
        return 0;
    }
    int OnAltCommandReply(const uint8_t*, int) override {
        calls.push_back("AltCommandReply");
        return 0;
    }
    int OnPortStateChanged(int) override {
        calls.push_back("PortStateChanged");
        return 0;
    }
    void OnLinkLost() override { calls.push_back("LinkLost"); }
    void OnReplyError() override { calls.push_back("ReplyError"); }

    std::vector<std::string> calls;
    std::vector<std::vector<uint8_t>> replies;
};
