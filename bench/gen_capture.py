#!/usr/bin/env python3
"""Writes a raw serial capture of a moving receiver for throughput figures.

usage: gen_capture.py OUT [MEGABYTES]   (default 200)

One epoch a second: GGA, GSA, three GSV, RMC, GLL and VTG with correct
checksums and changing time, position, speed and satellites. The output is
deterministic, so figures from two runs compare.
"""
import random
import sys
from functools import reduce


def seal(body):
    checksum = reduce(lambda a, c: a ^ ord(c), body[1:], 0)
    return "%s*%02X\r\n" % (body, checksum)


def nmea_angle(value, degree_digits):
    degrees = int(abs(value))
    minutes = (abs(value) - degrees) * 60
    return "%0*d%07.4f" % (degree_digits, degrees, minutes)


def epoch(second, rng, lat, lon):
    t = "%02d%02d%02d.000" % (second // 3600 % 24, second // 60 % 60, second % 60)
    day = 1 + second // 86400 % 28
    date = "%02d0625" % day
    la, ns = nmea_angle(lat, 2), "N" if lat >= 0 else "S"
    lo, ew = nmea_angle(lon, 3), "E" if lon >= 0 else "W"
    prns = rng.sample(range(1, 33), 12)
    used = prns[: rng.randint(4, 12)]
    knots = rng.uniform(0, 60)
    course = rng.uniform(0, 360)
    lines = [
        seal("$GPGGA,%s,%s,%s,%s,%s,1,%02d,%.1f,%.1f,M,23.7,M,,0000"
             % (t, la, ns, lo, ew, len(used), rng.uniform(0.6, 3), rng.uniform(-20, 900))),
        seal("$GPGSA,A,3,%s%s,%.1f,%.1f,%.1f"
             % (",".join("%02d" % p for p in used), "," * (12 - len(used)),
                rng.uniform(1, 4), rng.uniform(0.6, 3), rng.uniform(1, 4))),
    ]
    for message in range(3):
        sats = ",".join("%02d,%02d,%03d,%s" % (p, rng.randint(0, 90), rng.randint(0, 359),
                                               "%02d" % rng.randint(10, 50) if p in used else "")
                        for p in prns[message * 4: message * 4 + 4])
        lines.append(seal("$GPGSV,3,%d,12,%s" % (message + 1, sats)))
    lines.append(seal("$GPRMC,%s,A,%s,%s,%s,%s,%.2f,%.2f,%s,,,A"
                      % (t, la, ns, lo, ew, knots, course, date)))
    lines.append(seal("$GPGLL,%s,%s,%s,%s,%s,A,A" % (la, ns, lo, ew, t)))
    lines.append(seal("$GPVTG,%.2f,T,,M,%.2f,N,%.2f,K,A" % (course, knots, knots * 1.852)))
    return "".join(lines)


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__.strip().splitlines()[2])
    limit = int(float(sys.argv[2]) * 1_000_000) if len(sys.argv) == 3 else 200_000_000
    rng = random.Random(2024)
    lat, lon = -37.78, 175.31
    written = 0
    with open(sys.argv[1], "w", encoding="ascii", newline="") as out:
        second = 0
        while written < limit:
            block = []
            for _ in range(1000):
                lat += rng.uniform(-1e-4, 1e-4)
                lon += rng.uniform(-1e-4, 1e-4)
                block.append(epoch(second, rng, lat, lon))
                second += 1
            text = "".join(block)[: limit - written]
            out.write(text)
            written += len(text)


if __name__ == "__main__":
    main()
