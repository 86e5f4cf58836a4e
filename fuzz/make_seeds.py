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


# Real-socket harness (real_backend/peer_harness.h): selector, size, delimiter,
# then the board's steps.
def real_socket():
    LF, CR = 0x0A, 0x0D
    STR, BYTES, SENDSTR, GET_DI, FIRMWARE, DA_SET, INOUT, GPIO = range(8)
    FIND, SCAN, LARGE_SEND = 0x10, 0x11, 0x12
    module_reply = bytes(3) + b"\xF7" + bytes(20) + bytes([0x02, 0x10, 0x20, 0x30, 0x40, 0x01])
    other_reply = bytes(3) + b"\xF7" + bytes(20) + bytes([0x02, 0x10, 0x20, 0x30, 0x40, 0x02])
    BIG = 0x08  # a reply buffer past the read-ahead's 64 KiB
    PAUSE, AWAIT, CLOSE, RESET, HOLD, NEXT = b"\x02", b"\x03", b"\x04", b"\x05", b"\x06", b"\x07"

    def chunk(data):
        out = b""
        for at in range(0, len(data), 256):
            part = data[at:at + 256]
            out += bytes([0, len(part) - 1]) + part
        return out

    def fill(value, count):  # count = n * 4 + 1
        n = (count - 1) // 4
        return bytes([1, value, n & 0xFF, n >> 8])

    def drip(data):
        return b"".join(chunk(data[i:i + 1]) + PAUSE for i in range(len(data)))

    def rs(call, size, delim, steps):
        return bytes([call, size, delim]) + steps

    idn = b"ORMAND,QUILLET-IO,SIM00001,1.00\r\n"
    read_answer = bytearray(100)
    for b in (16, 21, 56, 61):
        read_answer[b] |= 0x04
    s = {
        "idn_lf": rs(STR, 100, LF, AWAIT + chunk(idn)),
        "idn_dripped": rs(STR, 100, LF, AWAIT + drip(idn)),
        "reply_before_command": rs(STR, 100, LF, chunk(b"255\r\n")),
        "size_four": rs(STR, 4, LF, chunk(b"123456\n")),
        "cr_delimiter": rs(STR, 100, CR, chunk(b"255\r") + PAUSE + chunk(b"extra")),
        "eot_delimiter": rs(STR, 100, 4, chunk(b"170\x04")),
        "close_early": rs(STR, 100, LF, chunk(b"12") + CLOSE),
        "reset_early": rs(STR, 100, LF, AWAIT + chunk(b"12") + RESET),
        "silent_hold": rs(STR, 100, LF, HOLD),
        "more_than_reply": rs(STR, 100, LF, chunk(b"ab\n" + b"z" * 200)),
        "send_without_reply": rs(STR, 0, LF, AWAIT),
        "block_hello": rs(BYTES, 100, LF, chunk(b"#15HELLO\n")),
        "block_split_header": rs(BYTES, 100, LF,
                                 chunk(b"#") + PAUSE + chunk(b"21") + PAUSE + chunk(b"2ab\ncd\nef\ngh\n")),
        "block_indefinite": rs(BYTES, 100, LF, chunk(b"#0text\n")),
        "block_over_size": rs(BYTES, 50, LF, chunk(b"#3100" + bytes(range(100)))),
        "block_70000": rs(BYTES | BIG, 0x20, LF, chunk(b"#570000xxx") + fill(ord("b"), 69997)),
        "block_70000_dripped_header": rs(BYTES | BIG, 0x20, LF,
                                         drip(b"#570000") + fill(ord("c"), 69997) + chunk(b"xyz")),
        "block_short_then_close": rs(BYTES | BIG, 0x20, LF, chunk(b"#570000") + fill(ord("d"), 40001) + CLOSE),
        "plain_bytes_mode": rs(BYTES, 100, LF, chunk(b"plain\n")),
        "send_str": rs(SENDSTR, 0, 0, AWAIT + CLOSE),
        "send_str_reset": rs(SENDSTR, 0, 0, RESET),
        "get_di": rs(GET_DI, 0, 0, AWAIT + chunk(b"iOK:A5\r")),
        "get_di_dripped": rs(GET_DI, 0, 0, drip(b"iOK:A5\r")),
        "get_di_refused": rs(GET_DI, 0, 0, chunk(b"N\r")),
        "get_di_eight_without_cr": rs(GET_DI, 0, 0, chunk(b"iOK:A500")),
        "firmware": rs(FIRMWARE, 0, 0, chunk(b"vOK:TOLVEX-SIM FW 1.00  \r")),
        "da_set": rs(DA_SET, 1, 0x90, chunk(b"tOK:0FFF0000000000\r")),
        "gpio_85": rs(GPIO, 0, 0x05, AWAIT + chunk(bytes(range(85)))),
        "gpio_85_in_pieces": rs(GPIO, 0, 0x05, chunk(bytes(40)) + PAUSE + chunk(bytes(45))),
        "gpio_86": rs(GPIO, 0, 0x7F, chunk(bytes(86))),
        "gpio_84_hold": rs(GPIO, 0, 0x7F, chunk(bytes(84)) + HOLD),
        "inout_two_packets": rs(INOUT, 0, 0x55, chunk(bytes(85)) + NEXT + chunk(bytes(read_answer))),
        # Second table (selector bit 4): discovery over loopback, a large send.
        "find_match": rs(FIND, 0, 0, chunk(module_reply)),
        "find_other_then_match": rs(FIND, 0, 0, chunk(other_reply) + chunk(module_reply)),
        "find_wrong_length": rs(FIND, 0, 0, chunk(module_reply + b"\x00")),
        "find_silent": rs(FIND, 0, 0, HOLD),
        "scan_two_and_duplicate": rs(SCAN, 10, 4, chunk(module_reply) + chunk(other_reply) + chunk(module_reply)),
        "scan_no_room": rs(SCAN, 10, 0, chunk(module_reply) + chunk(other_reply)),
        "scan_no_room_mac_twice": rs(SCAN, 10, 1, chunk(other_reply) + chunk(module_reply) + chunk(module_reply)),
        "scan_one_room": rs(SCAN, 10, 1, chunk(module_reply) + PAUSE + chunk(other_reply)),
        "large_send": rs(LARGE_SEND, 0, 0, AWAIT),
        "large_send_reset": rs(LARGE_SEND, 0, 0, AWAIT + RESET),
    }
    return s


# Simulator harness (simulator/fuzz_simulator.cpp): service, piece byte, bytes.
def simulator():
    BOARD, PINS, SETUP, DISCOVERY = range(4)

    def sm(service, piece, data):
        return bytes([service, piece]) + data
    write_packet = b"".join(b"\x1B\x03\x00\x00\x00" + bytes([p]) + bytes(3)
                            for p in [0, 2] * 7 + [3, 1, 0])
    s = {
        "text_commands": sm(BOARD, 0x3F, b"*IDN?\n:OUTPUT BYTE0,170\r\n:INPUT? BYTE2\r:DATA?\x04"),
        "outputs_queried": sm(BOARD, 3, b":OUTPUT? BYTE1\n:OUT 13,1\r:OUT? 13\n"),
        "board_letters": sm(BOARD, 0, b"i\ro1\rv\rr\rc\rd\rt10FFF\r"),
        "half_command_reset": sm(BOARD, 0x45, b":OUTPUT BYTE0,"),
        "pins_write_packet": sm(PINS, 0x3F, write_packet),
        "pins_half_packet": sm(PINS, 8, write_packet[:40]),
        "setup_exchange": sm(SETUP, 0x3F, b"M\rS0\r:0A0000000A0000C0A8106410000000FF\\\rRS\r"),
        "discovery_query": sm(DISCOVERY, 3, b"\x00\x00\x00\xF6"),
        "discovery_noise": sm(DISCOVERY, 0x1F, bytes(range(64))),
    }
    return s


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "corpus")
    for name, make in [("fuzz_text_exchange", text_exchange), ("fuzz_board_replies", board_replies),
                       ("fuzz_discovery", discovery), ("fuzz_pin_service", pin_service),
                       ("fuzz_real_socket", real_socket), ("fuzz_simulator", simulator)]:
        folder = os.path.join(out, name)
        os.makedirs(folder, exist_ok=True)
        for seed_name, data in make().items():
            with open(os.path.join(folder, seed_name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
