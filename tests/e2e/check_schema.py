#!/usr/bin/env python3
"""Checks each JSON file given after the schema against it.

  check_schema.py SCHEMA FILE...

Prints each file that does not fit, with why, and exits 1; 0 when all do.
"""
import json
import sys

import jsonschema

schema = json.load(open(sys.argv[1]))
jsonschema.Draft7Validator.check_schema(schema)
validator = jsonschema.Draft7Validator(schema)
bad = 0
for name in sys.argv[2:]:
    try:
        doc = json.load(open(name))
    except ValueError as e:
        print(f"{name}: not JSON: {e}")
        bad = 1
        continue
    errors = sorted(validator.iter_errors(doc), key=lambda e: list(e.path))
    for e in errors[:5]:
        print(f"{name}: {'/'.join(str(p) for p in e.path) or '(top)'}: {e.message}")
    bad |= bool(errors)
sys.exit(bad)
