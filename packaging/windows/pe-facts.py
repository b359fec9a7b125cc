#!/usr/bin/python3
"""Prints what packaging/windows/check asks of a PE file, one "name=value" line each: machine,
magic, subsystem, timestamp (of the COFF header), resource_timestamp (of the resource
directory), dll (one line per imported DLL, lower case), fixed_file_version and
fixed_product_version (the VERSIONINFO's binary numbers) and every string of its StringFileInfo
tables (ProductName, FileVersion, ...).

Usage: pe-facts.py FILE
"""

import sys

import pefile


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__.strip().split("\n\n")[1])
    pe = pefile.PE(sys.argv[1])
    print(f"machine={pefile.MACHINE_TYPE.get(pe.FILE_HEADER.Machine, hex(pe.FILE_HEADER.Machine))}")
    print(f"magic={hex(pe.OPTIONAL_HEADER.Magic)}")
    print(f"subsystem={pefile.SUBSYSTEM_TYPE.get(pe.OPTIONAL_HEADER.Subsystem)}")
    print(f"timestamp={pe.FILE_HEADER.TimeDateStamp}")
    resources = getattr(pe, "DIRECTORY_ENTRY_RESOURCE", None)
    if resources is not None:
        print(f"resource_timestamp={resources.struct.TimeDateStamp}")
    for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", []):
        print(f"dll={entry.dll.decode().lower()}")

    def version(high, low):
        return f"{high >> 16}.{high & 0xFFFF}.{low >> 16}.{low & 0xFFFF}"

    for fixed in getattr(pe, "VS_FIXEDFILEINFO", []):
        print(f"fixed_file_version={version(fixed.FileVersionMS, fixed.FileVersionLS)}")
        print(f"fixed_product_version={version(fixed.ProductVersionMS, fixed.ProductVersionLS)}")
    for info in getattr(pe, "FileInfo", []):
        for block in info:
            for table in getattr(block, "StringTable", []):
                for name, value in table.entries.items():
                    print(f"{name.decode()}={value.decode()}")


if __name__ == "__main__":
    main()
