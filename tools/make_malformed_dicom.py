#!/usr/bin/python3
"""Write DICOM files that are malformed in the ways known to crash or exhaust a DICOM toolkit, for the tests
that check such files are reported unreadable and nothing else is lost. Bytes are written by hand (pydicom's
writer refuses most of these), except the DICOMDIR, which is pydicom's own test DICOMDIR with two bytes changed.
usage: /usr/bin/python3 make_malformed_dicom.py OUTDIR
  DICOMDIR                  Directory Record Type (0004,1430) declares 64 bytes for an 8-byte value
  rle_empty_fragment.dcm    RLE Lossless, an empty fragment after the offset table
  deep_nesting.dcm          6000 nested undefined-length sequences
  huge_fragment.dcm         JPEG Baseline, a fragment declaring 4 GB in a 15 KB file
  deflate_bomb.dcm          Deflated Explicit VR Little Endian, inflating to 80 MiB from about 80 KB
  implicit_as_explicit.dcm  6000 nested sequences written in implicit VR under a meta header that says
                            Explicit VR Little Endian
  unknown_syntax.dcm        the same under a transfer syntax nobody knows (read as implicit by detection)
  jpeg_tem.dcm              pydicom's JPEG Baseline file with a TEM marker (FF 01) right after the SOI
  nonstandard_vr.dcm        Specific Character Set, then (0008,0006) with VR bytes 01 01 and length 0 (read on
                            with a 2-byte length), then 6000 nested undefined-length sequences
  DICOMDIR_bad_vr           pydicom's test DICOMDIR with the first (0004,1400)'s VR bytes set to 55 B4, the next
                            (0004,1430)'s length to FFFF, 60000 zero bytes appended
  unknown_syntax_big.dcm    6000 nested sequences in implicit VR big endian under an unknown transfer syntax
  unknown_vr_long.dcm       an element of the unknown VR "XX" (4-byte length, as the toolkit reads it) before the
                            6000 nested sequences
  odd_first_vr.dcm          Explicit VR Little Endian whose first element has VR bytes 01 01, then the 6000 nested
                            sequences in explicit VR
  explicit_big_unknown.dcm  6000 nested sequences in explicit VR big endian under an unknown transfer syntax
  element_in_sequence.dcm   a sequence holding an element where an item belongs
  delimiter_in_item.dcm     a sequence delimiter (FFFE,E0DD) inside an item, where the toolkit fails ("Item
                            Delimitation Item missing")
  item_delimiter_in_sequence.dcm  an item delimiter (FFFE,E00D) between a sequence's items, where the toolkit
                            fails ("Sequence Delimitation Item missing")
  jpeg_reserved_XX.dcm      for each reserved marker XX from 03 to BF: pydicom's JPEG Baseline file with FF XX FF 01
                            right after the fragment's SOI (the bit-depth scan steps over FF XX, then meets TEM)
"""
import os
import struct
import sys
import zlib

OUT = sys.argv[1]
os.makedirs(OUT, exist_ok=True)
CT = "1.2.840.10008.5.1.4.1.1.2"
UNDEFINED = 0xFFFFFFFF
LONG_VRS = {b"OB", b"OW", b"SQ", b"UN", b"UT", b"OF"}


def even(value):
    return value + (b"\0" if len(value) % 2 else b"")


def element(group, number, vr, value, length=None, order="<"):
    """An explicit VR element, little endian unless order is ">"; length overrides the value's."""
    value = even(value)
    size = len(value) if length is None else length
    head = struct.pack(order + "HH", group, number) + vr
    if vr in LONG_VRS:
        return head + b"\0\0" + struct.pack(order + "I", size) + value
    return head + struct.pack(order + "H", size) + value


def item(length, body=b""):
    return struct.pack("<HHI", 0xFFFE, 0xE000, length) + body


def delimiter(number):
    return struct.pack("<HHI", 0xFFFE, number, 0)


def uid(text):
    return text.encode() + (b"\0" if len(text) % 2 else b"")


def meta(syntax, sop=CT, instance="1.2.826.0.1.3680043.2.1125.9.1"):
    body = (element(0x0002, 0x0001, b"OB", b"\0\1") + element(0x0002, 0x0002, b"UI", uid(sop)) +
            element(0x0002, 0x0003, b"UI", uid(instance)) + element(0x0002, 0x0010, b"UI", uid(syntax)) +
            element(0x0002, 0x0012, b"UI", uid("1.2.826.0.1.3680043.2.1125.9")))
    return b"\0" * 128 + b"DICM" + element(0x0002, 0x0000, b"UL", struct.pack("<I", len(body))) + body


def image_header(rows=8, columns=8, bits=8, frames=None, late_0008=b""):
    """Patient, study and image description of a small CT image, in tag order up to Pixel Data; late_0008
    goes after Modality (elements of group 0008 above 0060)."""
    parts = [
        element(0x0008, 0x0016, b"UI", uid(CT)),
        element(0x0008, 0x0018, b"UI", uid("1.2.826.0.1.3680043.2.1125.9.1")),
        element(0x0008, 0x0060, b"CS", b"CT"),
        late_0008,
        element(0x0010, 0x0010, b"PN", b"Malformed^Case"),
        element(0x0020, 0x000D, b"UI", uid("1.2.826.0.1.3680043.2.1125.9.2")),
        element(0x0020, 0x000E, b"UI", uid("1.2.826.0.1.3680043.2.1125.9.3")),
        element(0x0028, 0x0002, b"US", struct.pack("<H", 1)),
        element(0x0028, 0x0004, b"CS", b"MONOCHROME2"),
    ]
    if frames is not None:
        parts.append(element(0x0028, 0x0008, b"IS", str(frames).encode()))
    parts += [
        element(0x0028, 0x0010, b"US", struct.pack("<H", rows)),
        element(0x0028, 0x0011, b"US", struct.pack("<H", columns)),
        element(0x0028, 0x0100, b"US", struct.pack("<H", bits)),
        element(0x0028, 0x0101, b"US", struct.pack("<H", bits)),
        element(0x0028, 0x0102, b"US", struct.pack("<H", bits - 1)),
        element(0x0028, 0x0103, b"US", struct.pack("<H", 0)),
    ]
    return b"".join(parts)


def pixel_sequence(*fragments):
    head = struct.pack("<HH", 0x7FE0, 0x0010) + b"OB\0\0" + struct.pack("<I", UNDEFINED)
    return head + b"".join(fragments) + delimiter(0xE0DD)


def write(name, data):
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)


# The directory record's type element claims 64 bytes where it holds 8.
directory = bytearray(open("/usr/lib/python3/dist-packages/pydicom/data/test_files/dicomdirtests/DICOMDIR",
                           "rb").read())
record_type = directory.find(b"\x04\x00\x30\x14CS")
directory[record_type + 6:record_type + 8] = struct.pack("<H", 0x40)
write("DICOMDIR", bytes(directory))

write("rle_empty_fragment.dcm", meta("1.2.840.10008.1.2.5") + image_header() +
      pixel_sequence(item(0), item(0)))

depth = 6000
nested = (element(0x0008, 0x1115, b"SQ", b"", UNDEFINED) + item(UNDEFINED)) * depth
nested += element(0x0008, 0x1150, b"UI", uid(CT))
nested += (delimiter(0xE00D) + delimiter(0xE0DD)) * depth
write("deep_nesting.dcm", meta("1.2.840.10008.1.2.1") + image_header(late_0008=nested) +
      element(0x7FE0, 0x0010, b"OB", bytes(64)))

jpeg_start = b"\xFF\xD8\xFF\xE0" + bytes(15000)
write("huge_fragment.dcm", meta("1.2.840.10008.1.2.4.50") + image_header() +
      struct.pack("<HH", 0x7FE0, 0x0010) + b"OB\0\0" + struct.pack("<I", UNDEFINED) + item(0) +
      struct.pack("<HHI", 0xFFFE, 0xE000, 0xFFFFFFF0) + jpeg_start)

bomb_bytes = 80 << 20
dataset = image_header() + struct.pack("<HH", 0x0009, 0x1001) + b"OB\0\0" + struct.pack("<I", bomb_bytes)
squeeze = zlib.compressobj(9, zlib.DEFLATED, -15)
deflated = [squeeze.compress(dataset)]
chunk = bytes(1 << 20)
for _ in range(bomb_bytes >> 20):
    deflated.append(squeeze.compress(chunk))
deflated.append(squeeze.flush())
write("deflate_bomb.dcm", meta("1.2.840.10008.1.2.1.99") + b"".join(deflated))


def implicit_element(group, number, value):
    value = even(value)
    return struct.pack("<HHI", group, number, len(value)) + value


implicit_nested = (struct.pack("<HHI", 0x0008, 0x1115, UNDEFINED) + item(UNDEFINED)) * depth
implicit_nested += implicit_element(0x0008, 0x1150, uid(CT))
implicit_nested += (delimiter(0xE00D) + delimiter(0xE0DD)) * depth
implicit_dataset = (implicit_element(0x0008, 0x0016, uid(CT)) +
                    implicit_element(0x0008, 0x0018, uid("1.2.826.0.1.3680043.2.1125.9.1")) +
                    implicit_element(0x0008, 0x0060, b"CT") + implicit_nested +
                    implicit_element(0x0010, 0x0010, b"Malformed^Case"))
write("implicit_as_explicit.dcm", meta("1.2.840.10008.1.2.1") + implicit_dataset)
write("unknown_syntax.dcm", meta("1.2.826.0.1.3680043.2.1125.99.1") + implicit_dataset)

jpeg = bytearray(open("/usr/lib/python3/dist-packages/pydicom/data/test_files/SC_rgb_jpeg_dcmtk.dcm", "rb").read())
soi = jpeg.find(b"\xFF\xD8\xFF")
jpeg[soi + 2:soi + 4] = b"\xFF\x01"
write("jpeg_tem.dcm", bytes(jpeg))


# A VR that is no VR: the toolkit reads it with a 2-byte length and goes on, into the nesting.
nonstandard = (element(0x0008, 0x0005, b"CS", b"ISO_IR 100") + struct.pack("<HH", 0x0008, 0x0006) + b"\x01\x01" +
               struct.pack("<H", 0))
write("nonstandard_vr.dcm", meta("1.2.840.10008.1.2.1") + nonstandard + nested)

directory = bytearray(open("/usr/lib/python3/dist-packages/pydicom/data/test_files/dicomdirtests/DICOMDIR",
                           "rb").read())
next_record = directory.find(b"\x04\x00\x00\x14UL")
directory[next_record + 4:next_record + 6] = b"\x55\xB4"
record_type = directory.find(b"\x04\x00\x30\x14CS", next_record)
directory[record_type + 6:record_type + 8] = b"\xFF\xFF"
write("DICOMDIR_bad_vr", bytes(directory) + bytes(60000))


def implicit_big(group, number, value):
    value = even(value)
    return struct.pack(">HHI", group, number, len(value)) + value


big_nested = (struct.pack(">HHI", 0x0008, 0x1115, UNDEFINED) + struct.pack(">HHI", 0xFFFE, 0xE000, UNDEFINED)) * depth
big_nested += implicit_big(0x0008, 0x1150, uid(CT))
big_nested += (struct.pack(">HHI", 0xFFFE, 0xE00D, 0) + struct.pack(">HHI", 0xFFFE, 0xE0DD, 0)) * depth
big_dataset = (implicit_big(0x0008, 0x0016, uid(CT)) + implicit_big(0x0008, 0x0018, uid("1.2.3.4.5.6.7.8.9")) +
               implicit_big(0x0008, 0x0060, b"CT") + big_nested + implicit_big(0x0010, 0x0010, b"Malformed^Case"))
write("unknown_syntax_big.dcm", meta("1.2.3.4.5.6.7.8") + big_dataset)

for marker in range(0x03, 0xC0):
    reserved = bytearray(jpeg)
    reserved[soi + 2:soi + 6] = bytes([0xFF, marker, 0xFF, 0x01])
    write("jpeg_reserved_%02X.dcm" % marker, bytes(reserved))

write("unknown_vr_long.dcm", meta("1.2.840.10008.1.2.1") + element(0x0008, 0x0005, b"CS", b"ISO_IR 100") +
      struct.pack("<HH", 0x0008, 0x0070) + b"XX\0\0" + struct.pack("<I", 4) + b"\0\0\0\0" + nested)
write("odd_first_vr.dcm", meta("1.2.840.10008.1.2.1") + struct.pack("<HH", 0x0008, 0x0005) + b"\x01\x01" +
      struct.pack("<H", 0) + nested)


def big_element(group, number, vr, value, length=None):
    return element(group, number, vr, value, length, ">")


explicit_big = (big_element(0x0008, 0x1115, b"SQ", b"", UNDEFINED) + struct.pack(">HHI", 0xFFFE, 0xE000, UNDEFINED)) * depth
explicit_big += big_element(0x0008, 0x1150, b"UI", uid(CT))
explicit_big += (struct.pack(">HHI", 0xFFFE, 0xE00D, 0) + struct.pack(">HHI", 0xFFFE, 0xE0DD, 0)) * depth
write("explicit_big_unknown.dcm", meta("1.2.3.4.5.6.7.9") + big_element(0x0008, 0x0016, b"UI", uid(CT)) +
      big_element(0x0008, 0x0060, b"CS", b"CT") + explicit_big)

write("element_in_sequence.dcm", meta("1.2.840.10008.1.2.1") + image_header(late_0008=(
    element(0x0008, 0x1115, b"SQ", b"", UNDEFINED) + element(0x0008, 0x1150, b"UI", uid(CT)) +
    delimiter(0xE0DD))) + element(0x7FE0, 0x0010, b"OB", bytes(64)))

write("delimiter_in_item.dcm", meta("1.2.840.10008.1.2.1") + image_header(late_0008=(
    element(0x0008, 0x1115, b"SQ", b"", UNDEFINED) + item(UNDEFINED) + element(0x0008, 0x1150, b"UI", uid(CT)) +
    delimiter(0xE0DD) + element(0x0008, 0x1155, b"UI", uid("1.2.826.0.1.3680043.2.1125.9.4")) + delimiter(0xE00D) +
    delimiter(0xE0DD))) + element(0x7FE0, 0x0010, b"OB", bytes(64)))
write("item_delimiter_in_sequence.dcm", meta("1.2.840.10008.1.2.1") + image_header(late_0008=(
    element(0x0008, 0x1115, b"SQ", b"", UNDEFINED) + delimiter(0xE00D) + item(UNDEFINED) +
    element(0x0008, 0x1150, b"UI", uid(CT)) + delimiter(0xE00D) + delimiter(0xE0DD))) +
    element(0x7FE0, 0x0010, b"OB", bytes(64)))
