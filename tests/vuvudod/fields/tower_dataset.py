#!/usr/bin/python3
"""Turns a copy of the sample data set into a tower network: its stations
become "TelTowers" with "Wind", "Temperature", "BarometricAvg", "RainFall",
"DeltaTheta_60-10", "Height" (60, 10, 60, 10, 30, 10 m) and the names as
"TowerName".

Usage: tower_dataset.py BASE (the data set BASE.DeDOR and its scheme files)
"""
import sys
import netCDF4
import numpy as np

base = sys.argv[1]
h = netCDF4.Dataset(base + '.DeDOR', 'a')
h.variables['Scheme-1'].setncattr('SchemeName', 'TelTowers')
h.variables['SchemeNames'][1] = netCDF4.stringtoarr('TelTowers', 65)
h.close()

d = netCDF4.Dataset(base + '_stations.2.1', 'a')
m = netCDF4.Dataset(base + '_stations.2.MaxMin', 'a')
d.renameVariable('StationName', 'TowerName')
d.renameVariable('temp', 'Temperature')
for end in ('max', 'min'):
    m.renameVariable('temp-' + end, 'Temperature-' + end)
    m.setncattr('Global-Temperature-' + end, m.getncattr('Global-temp-' + end))
    m.delncattr('Global-temp-' + end)
n = d.dimensions['NumberofPoints'].size
frames = d.dimensions['FrameNumber'].size
template = d.variables['speed']
columns = {'Height': [60.0, 10.0, 60.0, 10.0, 30.0, 10.0][:n],
           'BarometricAvg': [1000.0 + i for i in range(n)],
           'RainFall': [0.5 * i for i in range(n)],
           'DeltaTheta_60-10': [0.1 * i for i in range(n)]}
for name, values in columns.items():
    v = d.createVariable(name, 'f4', template.dimensions, fill_value=np.inf)
    for a in template.ncattrs():
        if a != '_FillValue':
            v.setncattr(a, template.getncattr(a))
    v[:] = np.tile(np.array(values, dtype='f4'), (frames, 1))
    for end, f in (('max', max), ('min', min)):
        mv = m.createVariable(name + '-' + end, 'f4', ('nx',))
        mv[:] = np.array(values, dtype='f4')
        m.setncattr('Global-' + name + '-' + end, np.float32(f(values)))
w = d.createVariable('Wind', 'i2', ())
for a, value in (('long_name', 'Wind'), ('Xcomp', 'speed'), ('Ycomp', 'speed'), ('Zcomp', 'speed')):
    w.setncattr(a, value)
w.setncattr('DeDORVarType', np.int32(1046))
speed = d.variables['speed'][:]
for end, f in (('max', np.max), ('min', np.min)):
    mv = m.createVariable('Wind-' + end, 'f4', ('nx',))
    mv[:] = np.sqrt(3.0) * f(speed, axis=0)
    m.setncattr('Global-Wind-' + end, np.float32(np.sqrt(3.0) * f(speed)))
d.close()
m.close()
