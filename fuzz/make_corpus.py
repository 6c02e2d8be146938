#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into fuzz/corpus/<target>/.

The call-carrying targets read an input as three octets of settings and module (the DTMF target one octet
before them, PREFIXES) (fuzz/board/fuzz_settings.h)
and then records (fuzz/board/fuzz_records.h): kind, argument, two octets of length, data.  A
record's kind octet picks one of the target's inputs (fuzz/board/fuzz_play.h) by its place
in the target's list, so each target's list here is the one of its source file.

    fuzz/make_corpus.py            rewrites every seed (the folders are emptied first)
"""
import math
import os
import shutil
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

TARGETS = {
    "gsm_lines": ["MODULE_BYTES", "MODULE_BYTES", "MODULE_EVENT", "ADVANCE", "AGENT"],
    "agent_datagram": ["AGENT", "AGENT", "MODULE_EVENT", "ADVANCE"],
    "control_pipe": ["PIPE", "PIPE", "MODULE_EVENT", "ADVANCE", "AGENT"],
    "sms_receive": ["SMS_PDU", "SMS_PDU", "ADVANCE", "MODULE_EVENT", "AGENT"],
    "sms_server_datagram": ["SMS_SERVER", "SMS_SERVER", "ADVANCE", "MODULE_EVENT"],
    "dsp_keys": ["DSP_RECORD", "DSP_RECORD", "ADVANCE", "MODULE_EVENT", "AGENT"],
    "dtmf_audio": ["AUDIO_FRAME", "AUDIO_FRAME", "AUDIO_FRAME", "ADVANCE", "MODULE_EVENT",
                   "AGENT"],
    "daemon": ["MODULE_BYTES", "MODULE_EVENT", "AGENT", "DSP_RECORD", "AUDIO_FRAME", "PIPE",
               "SMS_PDU", "SMS_SERVER", "GROUP", "ADVANCE"],
}

# MODULE_EVENT arguments.
RING, ANSWERS, HANGS_UP, BUSY, UNREGISTER, REGISTER, SILENT, SMS_FAILS, ECHO, SIGNAL = range(10)


class Seed:
    """Records for one target, written in its own kind numbers."""

    def __init__(self, target, profile, more=0, module=0):
        self.kinds = TARGETS[target]
        self.octets = bytes([profile, more, module])

    def add(self, kind, argument=0, data=b""):
        if kind not in self.kinds:
            return self  # the target does not play this input: the seed goes on without it
        if isinstance(data, str):
            data = data.encode()
        self.octets += struct.pack(">BBH", self.kinds.index(kind), argument, len(data)) + data
        return self

    def wait_ms(self, ms):
        while ms > 0:
            if ms < 1280:
                step = (ms + 9) // 10
                self.add("ADVANCE", step)
                return self
            seconds = min(ms // 1000, 127)
            self.add("ADVANCE", 128 + seconds)
            ms -= seconds * 1000
        return self

    def module(self, *lines):
        return self.add("MODULE_BYTES", 0, "".join("\r\n%s\r\n" % line for line in lines))

    def event(self, what, data=b""):
        return self.add("MODULE_EVENT", what, data)

    def agent(self, text, line=0):
        return self.add("AGENT", line, text + "\n")

    def key(self, key, line=0):
        code = {"*": 10, "#": 11}.get(key, None)
        code = int(key) if code is None else code
        record = bytearray(128)
        record[0] = 0xEA
        record[6] = code
        return self.add("DSP_RECORD", line, bytes(record))

    def keys(self, digits, line=0):
        for key in digits:
            self.key(key, line).wait_ms(200)
        return self


# ---- SMS PDUs ----------------------------------------------------------------------------

def bcd_number(number):
    digits = number.lstrip("+")
    kind = 0x91 if number.startswith("+") else 0x81
    padded = digits + ("F" if len(digits) % 2 else "")
    swapped = "".join(padded[i + 1] + padded[i] for i in range(0, len(padded), 2))
    return bytes([len(digits), kind]) + bytes.fromhex(swapped)


def pack_7bit(text, fill_bits=0):
    septets = [ord(c) & 0x7F for c in text]
    bits = 0
    count = fill_bits
    out = bytearray()
    for septet in septets:
        bits |= septet << count
        count += 7
        while count >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            count -= 8
    if count > 0:
        out.append(bits & 0xFF)
    return bytes(out)


def deliver(sender, text, udh=None, ucs2=False):
    first = 0x44 if udh else 0x04
    pdu = bytes([0x00, first]) + bcd_number(sender) + bytes([0x00, 0x08 if ucs2 else 0x00])
    pdu += bytes.fromhex("72105021000000")
    header = bytes([len(udh)]) + udh if udh else b""
    if ucs2:
        body = header + text.encode("utf-16-be")
        return pdu + bytes([len(body)]) + body
    fill = (7 - (len(header) * 8) % 7) % 7 if udh else 0
    septets = len(text) + (len(header) * 8 + fill) // 7
    return pdu + bytes([septets]) + header + pack_7bit(text, fill)


def concat(reference, parts, part):
    return bytes([0x00, 0x03, reference, parts, part])


# ---- DTMF audio --------------------------------------------------------------------------

def alaw(sample):
    sign = 0x80 if sample >= 0 else 0x00
    magnitude = min(abs(int(sample)), 32635) >> 3
    if magnitude >= 32:
        exponent = int(math.log2(magnitude >> 4)) + 1
        exponent = min(exponent, 7)
        mantissa = (magnitude >> exponent) & 0x0F
    else:
        exponent, mantissa = 0, magnitude >> 1
    return (sign | (exponent << 4) | mantissa) ^ 0x55


ROWS = {"1": 697, "2": 697, "3": 697, "4": 770, "5": 770, "6": 770, "7": 852, "8": 852,
        "9": 852, "*": 941, "0": 941, "#": 941}
COLUMNS = {"1": 1209, "4": 1209, "7": 1209, "*": 1209, "2": 1336, "5": 1336, "8": 1336,
           "0": 1336, "3": 1477, "6": 1477, "9": 1477, "#": 1477}


def tone_samples(key, ms, start):
    count = ms * 8
    if key is None:
        return [0xD5] * count
    low, high = ROWS[key], COLUMNS[key]
    return [alaw(8000 * (math.sin(2 * math.pi * low * (start + n) / 8000) +
                         math.sin(2 * math.pi * high * (start + n) / 8000)))
            for n in range(count)]


def frames(samples, sequence=0):
    """Frames of 80 samples (40 words; the earlier sample of a word is its high byte)."""
    out = []
    for at in range(0, len(samples), 80):
        chunk = samples[at:at + 80]
        words = b"".join(bytes([chunk[i + 1], chunk[i]]) for i in range(0, len(chunk) - 1, 2))
        out.append(struct.pack("<HBBH", 1, len(words) // 2, sequence & 0xFF, at & 0xFFFF) + words)
        sequence += 1
    return out


def dtmf(seed, digits):
    start = 0
    for key in digits:
        for ms, sound in ((80, key), (100, None)):
            for frame in frames(tone_samples(sound, ms, start)):
                seed.add("AUDIO_FRAME", 0, frame).add("ADVANCE", 1)
            start += ms * 8
    return seed


# ---- The flows -----------------------------------------------------------------------------

def gsm_call_dialled(target):
    """A GSM caller is answered and dials the VoIP number with keys; the call is up."""
    s = Seed(target, 0x00).event(RING, "5551234").wait_ms(2500)
    s.agent("dl").agent("wt").agent("ss").keys("2000#").agent("CONNECTED").wait_ms(1000)
    s.agent("DTMF 5").keys("1*").agent("wt").agent("ss").agent("music").wait_ms(1000)
    return s.wait_ms(2000).event(HANGS_UP).wait_ms(3000)


def gsm_call_forwarded(target):
    s = Seed(target, 0x01).event(RING, "+15550100").wait_ms(5000)
    s.agent("CONNECTED").wait_ms(1500).agent("DTMF 7").keys("9#").wait_ms(1000)
    return s.agent("idle").wait_ms(3000)


def gsm_call_password(target):
    s = Seed(target, 0x02).event(RING, "5550999").wait_ms(2500)
    s.keys("1234#").wait_ms(500).keys("2000#").agent("CONNECTED").wait_ms(2000)
    return s.module("NO CARRIER").wait_ms(3000)


def gsm_call_password_forward(target):
    """The right password, then the forward to the fixed VoIP number."""
    s = Seed(target, 0x03).event(RING, "5550999").wait_ms(2500).keys("1234#").wait_ms(1500)
    s.agent("wt").agent("ss").wait_ms(500).agent("CONNECTED").wait_ms(2000)
    return s.module("NO CARRIER").wait_ms(3000)


def gsm_call_star(target):
    s = Seed(target, 0x00).event(RING, "5551234").wait_ms(2500)
    return s.keys("*00").wait_ms(3000).keys("*01").wait_ms(4000).event(HANGS_UP).wait_ms(2000)


def voip_call_numbered(target):
    s = Seed(target, 0x04).agent("ci(3001,Caller)").agent("rg").wait_ms(2500)
    s.event(ANSWERS).wait_ms(3000).agent("DTMF 3").keys("4").wait_ms(1000)
    return s.agent("idle").wait_ms(3000)


def voip_call_pdial(target):
    s = Seed(target, 0x00).agent("PDIAL 5550123").agent("rg").wait_ms(2500)
    return s.event(BUSY).wait_ms(3000).agent("idle").wait_ms(2000)


def voip_call_dials(target):
    s = Seed(target, 0x00).agent("rg").wait_ms(2500)
    for key in "5550123#":
        s.agent("DTMF " + key).wait_ms(300)
    return s.wait_ms(2000).event(ANSWERS).wait_ms(3000).event(HANGS_UP).wait_ms(3000)


def voip_call_password(target):
    s = Seed(target, 0x08 | 0x04).agent("rg").wait_ms(2500)
    for key in "4321#":
        s.agent("DTMF " + key).wait_ms(300)
    return s.wait_ms(2000).event(ANSWERS).wait_ms(3000).agent("bz").wait_ms(3000)


def forward_busy(target, fail):
    """A forwarded GSM call whose VoIP number is busy, with each PSTN_FW_FAIL."""
    s = Seed(target, 0x01, fail).event(RING, "5551234").wait_ms(2500)
    s.agent("wt").agent("dl").agent("ss").agent("music").wait_ms(1500).agent("bz").wait_ms(2500)
    return s.keys("2000#").wait_ms(3000).event(HANGS_UP).wait_ms(6000)


def not_logged_in(target):
    s = Seed(target, 0x00).agent("RSIP").wait_ms(500).event(RING, "5551234").wait_ms(2500)
    return s.keys("1#").wait_ms(8000).agent("SVRD").wait_ms(500)


def refused(target):
    """Incoming and outgoing calls disabled, the caller's number withheld, LEDs blinking."""
    s = Seed(target, 0x05, 0x08 | 0x10 | 0x20 | 0x40).event(RING, "5551234").wait_ms(3000)
    s.event(HANGS_UP).wait_ms(1000).agent("rg").wait_ms(3000).agent("idle").wait_ms(1500)
    return s.agent("RSIP").wait_ms(2500).agent("SVRD").wait_ms(2500)


def group_forwarded(target):
    s = Seed(target, 0x80).agent("fw 5550123").wait_ms(2500).event(ANSWERS).wait_ms(3000)
    return s.agent("idle").wait_ms(3000)


def two_lines(target):
    """A GSM call on line 0 while line 1's agent offers one: the module carries line 0's."""
    s = Seed(target, 0x04).agent("SVRD", 1).event(RING, "5551234").wait_ms(2500)
    s.agent("rg", 1).wait_ms(2500).keys("2000#").agent("CONNECTED").wait_ms(2000)
    return s.agent("idle").wait_ms(3000).agent("rg", 1).wait_ms(3000).agent("idle", 1)


def module_reports(target):
    s = Seed(target, 0x00)
    s.module("+CREG: 0,5", "+CSQ: 17,99", "+CPAS: 0", "OK", "ERROR", "+CME ERROR: 10")
    s.module('+COPS: (2,"Net One","NET1","00101"),(1,"Net Two","NET2","00102"),,(0-4),(0-2)')
    s.module('+COPS: 0,0,"Net One"', "+CLIR: 0,4", "+CSMINS: 0,1", "SIMCOM_S100", "RING")
    s.module("+ESIMS: 1", "%TSIM 1", "+CGMM: MTK_6261", "+CSMINS: 0,0")
    s.wait_ms(2000).event(UNREGISTER).wait_ms(6000).event(REGISTER).wait_ms(6000)
    s.event(ECHO).wait_ms(6000).event(ECHO)
    return s.event(SILENT).wait_ms(65000).event(SILENT).wait_ms(20000)


def other_model(target, module):
    """Another model of module (fuzz_settings.h), a call and the module's silence."""
    s = Seed(target, 0x00, 0, module).wait_ms(3000).event(RING, "5551234").wait_ms(3000)
    return s.event(HANGS_UP).wait_ms(1000).event(SILENT).wait_ms(62000).event(SILENT).wait_ms(20000)


def voip_call_unregistered(target):
    s = Seed(target, 0x04).event(UNREGISTER).wait_ms(1000).agent("rg").wait_ms(3000)
    return s.event(REGISTER).wait_ms(6000).agent("rg").wait_ms(3000).agent("idle")


def sms_flows(target):
    seeds = {}
    admin = "+15550100"
    seeds["sms_info"] = Seed(target, 0x00).add("SMS_PDU", 0, deliver(admin, "INFO")).wait_ms(8000)
    seeds["sms_reset"] = Seed(target, 0x00).add("SMS_PDU", 0, deliver(admin, "RESET admin")) \
        .wait_ms(4000)
    seeds["sms_reboot"] = Seed(target, 0x00).add("SMS_PDU", 0, deliver(admin, "REBOOT admin"))
    seeds["sms_dial"] = Seed(target, 0x20).add("SMS_PDU", 0, deliver(admin, "+1(555)0123")) \
        .wait_ms(3000).event(ANSWERS).wait_ms(8000)
    lost = Seed(target, 0x00).add("SMS_PDU", 0, deliver(admin, "INFO")).wait_ms(500)
    seeds["sms_info_lost"] = lost.event(SILENT).wait_ms(62000).event(SILENT).wait_ms(70000)
    many = Seed(target, 0x00)
    for n in range(12):
        many.add("SMS_PDU", 0, deliver("+1555010%d" % n, "INFO"))
    seeds["sms_info_many"] = many.wait_ms(30000)
    seeds["sms_dial_two_lines"] = Seed(target, 0x20).add(
        "SMS_PDU", 0, deliver(admin, "5550123\nidle")).wait_ms(8000)
    relay = Seed(target, 0x10).add("SMS_PDU", 0, deliver(admin, "hello there", ucs2=True))
    seeds["sms_relay"] = relay.wait_ms(1000).agent("MSG 1 0 5550100\nback to you").wait_ms(6000)
    long = Seed(target, 0x10)
    for part in (1, 2, 3):
        long.add("SMS_PDU", 0, deliver(admin, "part %d of a long one " % part,
                                       udh=concat(7, 3, part))).wait_ms(500)
    seeds["sms_long"] = long.wait_ms(6000)
    seeds["sms_text_line"] = Seed(target, 0x00).add("SMS_PDU", 1, "0791" + "F" * 30)
    return seeds


def sms_server_flow(target):
    s = Seed(target, 0x00).wait_ms(1000)
    s.add("SMS_SERVER", 0, "MSG 5 0 hello from the server\n").wait_ms(500)
    s.add("SMS_SERVER", 0, "PASSWORD 5 secret\n").wait_ms(500)
    s.add("SMS_SERVER", 0, "SEND 5 1 5550123\n").wait_ms(200)
    # Requests again for a message and a destination the client knows: it answers by state.
    s.add("SMS_SERVER", 0, "SEND 5 1 5550123\n").add("SMS_SERVER", 0, "MSG 5 0 again\n")
    s.wait_ms(4000).add("SMS_SERVER", 0, "SEND 5 1 5550123\n")
    s.add("SMS_SERVER", 0, "SEND 5 2 5550124\n").event(SMS_FAILS).wait_ms(4000)
    s.add("SMS_SERVER", 0, "SEND 5 2 5550124\n").add("SMS_SERVER", 0, "PASSWORD 5 secret\n")
    s.add("SMS_SERVER", 0, "DONE 5\n").add("SMS_SERVER", 1, "MSG 6 0 stranger\n")
    return s.wait_ms(40000)


def sms_server_long(target):
    s = Seed(target, 0x00).wait_ms(1000)
    s.add("SMS_SERVER", 0, "MSG 9 0 " + "long message text " * 12 + "\n").wait_ms(500)
    s.add("SMS_SERVER", 0, "PASSWORD 9 secret\n").wait_ms(500)
    return s.add("SMS_SERVER", 0, "SEND 9 1 5550123\n").wait_ms(20000)


def pipe_flow(target):
    s = Seed(target, 0x00)
    for line in ("STATE", "GSM_DEBUG", "AT+CSQ", "at+cops?", "NETDOWN", "PLUG", "UNPLUG"):
        s.add("PIPE", 0, line + "\n").wait_ms(2500)
    return s.agent("rg").wait_ms(3000)


def group_flow(target):
    s = Seed(target, 0x80).wait_ms(1000)
    s.add("GROUP", 0, "Discovery Discovery ui/1.0\nnum: 5550200\nstate: 0\n\n").wait_ms(1000)
    s.add("GROUP", 0, "KeepAlive KeepAlive ui/1.0\nnum: 5550200\nstate: 1\n\n").wait_ms(1000)
    s.add("GROUP", 1, "Discovery Discovery ui/1.0\nnum: 5550100\n\n")
    return s.event(RING, "5551234").wait_ms(8000)


def dtmf_flows(target):
    seeds = {}
    seeds["dtmf_dialled"] = dtmf(Seed(target, 0x00).event(RING, "5551234").wait_ms(2500),
                                 "2000#").wait_ms(2000)
    seeds["dtmf_in_call"] = dtmf(Seed(target, 0x01).event(RING, "5551234").wait_ms(2500)
                                 .agent("CONNECTED").wait_ms(1000), "5*").wait_ms(1000)
    return seeds


def call_seeds(target):
    seeds = {
        "gsm_call_dialled": gsm_call_dialled(target),
        "gsm_call_forwarded": gsm_call_forwarded(target),
        "gsm_call_password": gsm_call_password(target),
        "gsm_call_password_forward": gsm_call_password_forward(target),
        "gsm_call_star": gsm_call_star(target),
        "voip_call_numbered": voip_call_numbered(target),
        "voip_call_pdial": voip_call_pdial(target),
        "voip_call_dials": voip_call_dials(target),
        "voip_call_password": voip_call_password(target),
        "module_reports": module_reports(target),
        "model_mtk": other_model(target, 0x01),
        "model_gtm900_no_sim": other_model(target, 0x02 | 0x04),
        "model_unknown_roaming": other_model(target, 0x03 | 0x08),
        "voip_call_unregistered": voip_call_unregistered(target),
        "forward_busy_reject": forward_busy(target, 0),
        "forward_busy_announce": forward_busy(target, 1),
        "forward_busy_dial_again": forward_busy(target, 2 | 0x04),
        "not_logged_in": not_logged_in(target),
        "refused": refused(target),
        "group_forwarded": group_forwarded(target),
        "two_lines": two_lines(target),
    }
    return seeds


def seeds_of(target):
    if target == "sms_receive":
        return sms_flows(target)
    if target == "sms_server_datagram":
        return {"sms_server_send": sms_server_flow(target), "sms_server_long": sms_server_long(target)}
    if target == "control_pipe":
        return {"pipe_lines": pipe_flow(target), "voip_call_pdial": voip_call_pdial(target)}
    if target == "dtmf_audio":
        return dtmf_flows(target)
    seeds = call_seeds(target)
    if target == "daemon":
        seeds.update(sms_flows(target))
        seeds["sms_server_send"] = sms_server_flow(target)
        seeds["pipe_lines"] = pipe_flow(target)
        seeds["group"] = group_flow(target)
        seeds.update(dtmf_flows(target))
    return seeds


# ---- Targets of one input each --------------------------------------------------------------

def startup_config_seeds():
    stores = {
        "demo": "L1_FW_NUM_TO_VOIP=1000\nENDPOINT_TYPE=SIP\nSIP_PHONE_NUMBER=2000\nSIP_183=1\n",
        "h323_maps": "ENDPOINT_TYPE=H323\nH323_PHONE_NUM=2000\nH323_GW_PREFIX=99\n"
                     "H323_LINE1_NUMBER=2001\nH323_L1_IN_G1=1\nH323_GROUP1_NUMBER=3000\n"
                     "L1_V_DIGIT_MAP=2xxx:|\nL1_P_DIGIT_MAP=0xxxxxxx:|\nUSE_LOADED_DIGIT_MAP=1\n",
        "group_client": "GROUP_MODE=CLI\nGROUP_SVR=127.0.0.1:9\nGSM_NUMBER=5550100\nTELPORT=2\n",
        "group_server": "GROUP_MODE=SVR\nGSM_NUMBER=5550100\nL1_FW_NUM_TO_VOIP=1000\n",
        "sms_server": "SMS_SENDER=1\nSMS_SERVER=127.0.0.1\nSMS_PORT=9\nSMS_CLI_ID=gw\n"
                      "SMS_CLI_PASSWD=pw\nSMS_MODE=RELAY\nSMS_FW_NUM=2000\n",
        "housekeeping": "AUTO_REBOOT=1\nREBOOT_TIME=03:00\nLED_BLINKING=1\nGSM_BAND=EGSM_DCS_MODE\n"
                        "GSM_OPERATOR=00102\nCALLER_ANONYMOUS=1\nDTMF_MIN_T_GAP=50\nLANG=zh_CN\n"
                        "GSM_PW=5\nGSM_RESET=6\nNO_CARRIER_REBOOT=1\n",
        "admission": "L1_FW2VOIP_AUTH_MODE=PASSWD\nL1_FW_TO_VOIP_PASSWD=1234\n"
                     "L1_FW2PSTN_AUTH_MODE=TRUSTLIST\nL1_VOIP_TRUST_NUM_1=3001\n"
                     "L1_PSTN_TRUST_NUM_1=5551234\nL1_DISABLE_IN=0\nL1_DISABLE_OUT=0\n"
                     "L1_T_FW_NUM_TO_PSTN=5550123\nCID_FW_PREFIX=00\n",
    }
    return {name: text.encode() for name, text in stores.items()}


def ui_message_seeds():
    return {
        "discovery": b"Discovery Discovery ui/1.0\nnum: 5550200\nstate: 0\n\n",
        "keepalive": b"KeepAlive KeepAlive ui/1.0\r\nnum: 5550200\r\nstate: 1\r\n\r\n",
        "body": b"Discovery Discovery ui/1.0\nContent-Length: 5\n\nhello",
    }


def group_datagram_seeds():
    def record(target, datagram):
        return struct.pack(">HB", len(datagram), target) + datagram
    discovery = b"Discovery Discovery ui/1.0\nnum: 5550200\nstate: 0\n\n"
    return {
        "server_discovery": record(0, discovery) + record(2, b"") + record(0, discovery),
        "client_answer": record(1, discovery) + record(1 | 2, b""),
        "reports": record(8, b"5550201,0") + record(8 | 16, b"5550202,1") + record(4, b""),
    }


def pdu_decode_seeds():
    pdu = deliver("+15550100", "INFO")
    return {
        "hex_line": b"\x00" + pdu.hex().upper().encode(),
        "octets_udh": b"\x01" + deliver("5551234", "part", udh=concat(1, 2, 1)),
        "octets_ucs2": b"\x01" + deliver("5551234", "hello", ucs2=True),
        "text": b"\x02" + "a message with \u00e9 and \u4e2d".encode(),
    }


def dialplan_seeds():
    return {
        "plan": b"\x00" + b"0xxxxxxx:|9:-9|*xx:star_cmd|\x005550123",
        # The rewriting actions: strip and add, add, keep a lead, test both, drop.
        "plan_rewrite": b"\x00" + b"9xxx:-9+00|8xxx:+44|7xxx:7+1|6xxx:6-6|5xxx:x|\x009123",
        "plan_rewrite_add": b"\x00" + b"8xxx:+44|\x008123",
        "plan_rewrite_lead": b"\x00" + b"7xxx:7+1|\x007123",
        "plan_rewrite_keep": b"\x00" + b"6xxx:6-6|\x006612",
        "map_text": b"\x01" + b"05, 7\n2, 3\nx.:|\n\x0005551234",
        "pattern": b"\x02" + b"[1-5]xx.\x00123",
        "map_file": b"\x03" + b"05, 7\n9, 2\n",
        # Over the 4095 octets read of the file: the line that the bound cuts is dropped.
        "map_file_long": b"\x03" + b"".join(b"%04d, 7\n" % n for n in range(520)),
        "configured": b"\x04" + b"05, 7\n\x002xxx:|\x000xxxxxxx:|\x00\x002000\x0099\x002001"
                      b"\x0099\x001\x003000\x0077\x001\x00992001",
    }


SINGLE_INPUT_SEEDS = {
    "startup_config": startup_config_seeds,
    "ui_message": ui_message_seeds,
    "group_datagram": group_datagram_seeds,
    "pdu_decode": pdu_decode_seeds,
    "dialplan": dialplan_seeds,
}


# Octets a target reads before the settings: the DTMF target's choice of resonators.
PREFIXES = {"dtmf_audio": {"": b"\x00", "_scalar": b"\x01"}}


def write(target, seeds):
    prefixes = PREFIXES.get(target, {"": b""})
    seeds = {name + suffix: prefix + (seed.octets if isinstance(seed, Seed) else seed)
             for name, seed in seeds.items() for suffix, prefix in prefixes.items()}
    folder = os.path.join(HERE, "corpus", target)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    for name, seed in seeds.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(seed)


def main():
    for target in TARGETS:
        write(target, seeds_of(target))
    for target, seeds in SINGLE_INPUT_SEEDS.items():
        write(target, seeds())


if __name__ == "__main__":
    main()
