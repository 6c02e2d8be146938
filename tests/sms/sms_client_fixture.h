// The SMS server client against the simulated SMS server on 127.0.0.1, with the GSM module
// on the scripted modem.  The client binds the fixed port 9991: these tests never run at the
// same time as other tests that bind it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sim_sms_server.h"
#include "sms/sms_client.h"
#include "sms_fixture.h"

constexpr const char *CLIENT_ID = "gw1";
constexpr const char *CLIENT_PASSWORD = "pw";

class SmsClientTest : public SmsTest {
  protected:
    SmsClientTest();
    ~SmsClientTest() override;

    // Configures the client for the simulated server and starts it.
    void start_client();
    // Serves every datagram and timer that is due now (waiting a moment for the loopback).
    void settle();
    // Sends `request` from the server and returns the answers it got for it.
    std::vector<std::string> exchange(const std::string &request);
    // Answers the server received from `from` on (indexes into received()).
    std::vector<std::string> received_since(size_t from) const;
    // The record of `send_id`, or null.
    const SmsSendRecord *record(int send_id) const;
    std::string client_trace() const;

    std::unique_ptr<SimSmsServer> server;
};
