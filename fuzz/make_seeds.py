#!/usr/bin/env python3
"""Writes the seed corpora of the fuzzers (fuzz/corpus/<fuzzer>/) from the
documented examples of each reply format. Each seed is the harness's fixed
parameters, a control-byte count, the board's bytes and the control bytes
(see fuzzed_platform.h and the head comment of each harness)."""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


# Control bytes (fuzzed_platform.h): the first of a TCP exchange decides the
# connect, the next one the send, then one per read (low 4 bits: 0 data,
# 1 time-out, 2 failed fetch, 3 close event alone, 4 failed read; high 4 bits:
# the largest chunk). A datagram exchange takes one when its socket opens and
# one per receive.
CONNECT_OK = 0x08
OK = bytes([CONNECT_OK, 0x00])  # connect and send succeed


def seed(params, board, control=b""):
    return bytes(params) + bytes([len(control)]) + board + control


def text_exchange():
    LF, CR = 0x0A, 0x0D

    def te(mode, size, delim, board, control=b""):
        return seed([mode, size + 4, delim & 0xFF, delim >> 8], board, control)
    s = {
        "lf_seven_bytes": te(0, 100, LF, bytes([1, 2, 3, 4, 5, 6, LF])),
        "lf_size_four": te(0, 4, LF, bytes([1, 2, 3, 4, 5, 6, LF])),
        "delimiter_high_bits": te(0, 100, 0x10A, b"abc\n"),
        "no_delimiter_then_silent": te(2, 100, LF, b"\x01\x02\x03"),
        "board_closes_early": te(0, 100, LF, b"12"),
        "idn_crlf": te(0, 100, LF, b"ORMAND,QUILLET-IO,SIM00001,1.00\r\n"),
        "cr_delimiter": te(0, 100, CR, b"255\r"),
        "eot_delimiter": te(0, 100, 4, b"170\x04"),
        "listen_only": te(8, 100, LF, b"hello\n"),
        "no_length_cell": te(4, 100, LF, b"ignored\n"),
        "size_zero": te(0, 0, LF, b"x\n"),
        "block_hello": te(1, 100, LF, b"#15HELLO\n"),
        "block_with_lf_body": te(1, 100, LF, b"#3012" + b"ab\ncd\nef\ngh\n"),
        "block_zero_count": te(1, 100, LF, b"#0text\n"),
        "block_over_size": te(1, 50, LF, b"#3100" + bytes(range(100))),
        "block_zero_digits": te(1, 100, LF, b"#200abc\n"),
        "block_hash_delimiter": te(1, 100, ord("#"), b"#15HELLO"),
        "block_ten_digits": te(1, 60, LF, b"#A9999999999" + b"x" * 40),
        "plain_bytes_mode": te(1, 100, LF, b"plain\n"),
        # One byte per read, then a time-out in the middle of the reply.
        "drip_then_timeout": te(0, 100, LF, b"abcdef\n", OK + bytes([0x00, 0x00, 0x00, 0x01])),
        "close_event_alone": te(0, 100, LF, b"ab", OK + bytes([0x00, 0x03])),
        "fetch_fails": te(1, 100, LF, b"#15HE", OK + bytes([0x00, 0x02])),
        "read_fails": te(0, 100, LF, b"ab", OK + bytes([0x00, 0x04])),
        "connect_times_out": te(0, 100, LF, b"ab\n", bytes([0x04])),
        "send_fails": te(0, 100, LF, b"ab\n", bytes([CONNECT_OK, 0x1F])),
        "send_only": te(16, 100, LF, b"answer discarded\n"),
        "send_only_refused": te(16, 100, LF, b"", bytes([CONNECT_OK, 0x1F])),
    }
    return s


def board_replies():
    def br(selector, arg, board, control=b""):
        return seed([selector, arg], board, control)

    def conv(*sums):
        sums = list(sums) + [0] * (8 - len(sums))
        return b"cOK:" + b"".join(b"%06X" % (v & 0xFFFFFF) for v in sums) + b"\r"
    s = {
        "get_do": br(0, 0, b"oOK:3F\r"),
        "get_di": br(1, 0, b"iOK:A5\r"),
        "set_do": br(2, 1, b"oOK:01\r"),
        "refused": br(1, 0, b"N\r"),
        "seven_without_cr": br(0, 0, b"oOK:3F0"),
        "eight_without_cr": br(0, 0, b"oOK:3F00"),
        "eight_with_cr": br(0, 0, b"oOK:3F0\r"),
        "three_with_cr": br(0, 0, b"oK\r"),
        "five_then_silent": br(0, 0, b"oOK:3", OK + bytes([0x30, 0x00, 0x01])),
        "firmware_64": br(3, 66, b"vOK:" + b"TOLVEX-SIM FW 1.00  " + b"\r"),
        "firmware_5": br(3, 7, b"vOK:" + b"TOLVEX-SIM FW 1.00  " + b"\r"),
        "firmware_short": br(3, 66, b"vOK:1.0\r"),
        "ad_get_rounding": br(4, 0, b"rOK:00000404" + conv(0x00000A, 0xFFFFF6)),
        "ad_multi_255": br(5, 7, b"rOK:000001FF" + conv(0x808000, 0x7F7F01)),
        "ad_multi_offset": br(5, 7, b"rOK:01000101" + conv(0x7FFFFF, 0x808000)),
        "ad_slow_board": br(5, 7, b"rOK:00006564" + conv(1, 2, 3)),
        "ad_zero_samples": br(4, 0, b"rOK:00000100" + conv(1)),
        "ad_status_refused": br(4, 0, b"N\r"),
        "ad_cyclic": br(6, 0, b"pOK:4A\r"),
        "ad_set_range": br(8, 3, b"gOK:03\r"),
        "ad_set_cyclic": br(11, 0x53, b"pOK:53\r"),
        "da_get": br(12, 0, b"dOK:0FFF0800000007FF\r"),
        "da_get_multi": br(13, 3, b"dOK:0FFF0800000007FF\r"),
        "da_set": br(14, 1, b"tOK:0FFF0000000000\r"),
        "da_set_multi_four": br(15, 0, b"dOK:00000FFF0FFF0800\r"),
        "da_set_multi_two": br(16, 1, b"dOK:0001000200030004\r" + b"dOK:0FFF0FFF00030004\r"),
        "da_refused": br(13, 1, b"N\r"),
    }
    return s


def discovery():
    mac = bytes([0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F])

    def dgram(body, src=(192, 168, 16, 100)):
        return bytes([len(body)]) + bytes(src) + body
    reply = bytes(24) + mac
    other = bytes(24) + bytes([0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x60])

    def dc(flags, mac_choice, size, board, control=b"", text=b""):
        return seed([len(flags)] + list(flags) + [mac_choice] + list(text) + [size - 12], board, control)
    s = {
        "one_network_match": dc([0], 0, 16, dgram(reply)),
        "colon_separators": dc([0], 1, 20, dgram(reply)),
        "loopback_then_match": dc([1, 0], 0, 16, dgram(reply, (10, 1, 0, 9))),
        "two_modules": dc([0], 0, 16, dgram(other, (10, 0, 0, 7)) + dgram(reply, (10, 0, 0, 8))),
        "thirty_one_bytes": dc([0], 0, 16, dgram(reply + b"\x00")),
        "first_network_wrong_length": dc([0, 0], 0, 16, dgram(reply + b"\x00") + dgram(reply, (10, 1, 0, 5))),
        "no_reply": dc([0, 0], 0, 16, b""),
        "long_datagram": dc([0], 0, 16, dgram(bytes(120))),
        "empty_datagram": dc([0], 0, 16, dgram(b"")),
        "lower_case_mac": dc([0], 2, 16, dgram(reply), text=b"0a-1b-2c-3d-4e-5f\x00"),
        "mixed_separators": dc([0], 2, 16, dgram(reply), text=b"0A-1B-2C:3D-4E-5F\x00"),
        "no_separators": dc([0], 2, 16, dgram(reply), text=b"0A1B2C3D4E5F\x00\x00\x00\x00\x00\x00"),
        "buffer_fifteen": dc([0], 0, 15, dgram(reply)),
        "no_adapters": dc([], 0, 16, dgram(reply)),
        "only_loopback": dc([1, 2], 0, 16, dgram(reply)),
        "send_fails_then_match": dc([0, 0], 0, 16, dgram(reply), bytes([0x03, 0x00, 0x00])),
        "fetch_fails": dc([0], 0, 16, dgram(reply), bytes([0x00, 0x02])),
        "twenty_networks": dc([0] * 20, 0, 16, dgram(other) * 19 + dgram(reply)),
        "twenty_one_adapters": dc([0] * 21, 0, 16, dgram(reply)),
    }
    return s


def pin_service():
    def ps(selector, value, board, control=b""):
        return seed([selector, value & 0xFF, value >> 8], board, control)

    def read_answer(set_bytes):
        a = bytearray(100)
        for b in set_bytes:
            a[b] |= 0x04
        return bytes(a)
    s = {
        "inouts_85": ps(0, 0x05, bytes(range(85))),
        "inouts_84_then_silent": ps(0, 0x05, bytes(84), OK + bytes([0xD0, 0x01])),
        "inouts_86_together": ps(0, 0x7F, bytes(86), OK + bytes([0xF0])),
        "inouts_85_then_more": ps(0, 0x80, bytes(85) + b"\x01"),
        "output": ps(1, 0x7F, bytes(85)),
        "inout_status_0": ps(2, 0x55, read_answer([56, 61, 66, 71])),
        "input_status_1": ps(3, 0, read_answer([61, 66, 71])),
        "input_status_7": ps(3, 0, read_answer([66, 71])),
        "input_status_31": ps(3, 0, read_answer([71])),
        "input_value_1": ps(3, 0, read_answer([16])),
        "input_value_64": ps(3, 0, read_answer([46, 51])),
        "input_in_small_reads": ps(3, 0, read_answer([16, 21]), OK + bytes([0x70] * 8)),
        "unreachable": ps(0, 1, b"", bytes([0x04])),
    }
    return s


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "corpus")
    for name, make in [("fuzz_text_exchange", text_exchange), ("fuzz_board_replies", board_replies),
                       ("fuzz_discovery", discovery), ("fuzz_pin_service", pin_service)]:
        folder = os.path.join(out, name)
        os.makedirs(folder, exist_ok=True)
        for seed_name, data in make().items():
            with open(os.path.join(folder, seed_name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
