"""Extraction of many files on a Dask cluster (python3 -m velmora.dask)."""
