// npm's onvif client against a running sensord: connects with its
// WS-Security digest, reads the imaging settings and options, sets
// brightness and IR cut through its own call and WDR through its request
// function (its setImagingSettings has no WDR), reads back, and on a dome
// moves the focus. Prints what it saw as one JSON line; every step is
// bounded by the client's timeout and a watchdog.
//   node npm_client.js MODULES_DIR PORT USER PASSWORD [dome]
'use strict';
const path = require('path');
const [modules, port, username, password, kind] = process.argv.slice(2);
const onvif = require(path.join(modules, 'onvif'));

setTimeout(() => { console.error('watchdog: no answer within 60 s'); process.exit(3); }, 60000).unref();

function call(cam, name, ...args) {
	return new Promise((resolve, reject) => {
		cam[name](...args, (err, data) => (err ? reject(new Error(name + ': ' + err.message)) : resolve(data)));
	});
}

function request(cam, service, body) {
	return new Promise((resolve, reject) => {
		cam._request({service, body: cam._envelopeHeader() + body + cam._envelopeFooter()},
			(err, data) => (err ? reject(err) : resolve(data)));
	});
}

async function main() {
	const cam = new onvif.Cam({hostname: '127.0.0.1', port: Number(port), username, password, timeout: 15000,
		autoconnect: false});
	await new Promise((resolve, reject) => cam.connect((err) => (err ? reject(err) : resolve())));
	const out = {sourceToken: cam.activeSource && cam.activeSource.sourceToken, profiles: cam.profiles.length};
	out.info = await call(cam, 'getDeviceInformation');
	out.before = await call(cam, 'getImagingSettings', {});
	out.options = await call(cam, 'getVideoSourceOptions', {});
	await call(cam, 'setImagingSettings', {brightness: 64, irCutFilter: 'ON'});
	await request(cam, 'imaging',
		'<SetImagingSettings xmlns="http://www.onvif.org/ver20/imaging/wsdl"><VideoSourceToken>' +
		cam.activeSource.sourceToken + '</VideoSourceToken><ImagingSettings>' +
		'<WideDynamicRange xmlns="http://www.onvif.org/ver10/schema"><Mode>ON</Mode><Level>30</Level>' +
		'</WideDynamicRange></ImagingSettings></SetImagingSettings>');
	out.after = await call(cam, 'getImagingSettings', {});
	try {
		await call(cam, 'setImagingSettings', {sharpness: 250});
		out.refused = null;
	} catch (e) {
		out.refused = e.message;
	}
	// The client leaves out a value of 0 (its fields are tested for truth):
	// nothing is sent for it. Through its request function 0 arrives.
	await call(cam, 'setImagingSettings', {brightness: 0});
	out.afterZero = (await call(cam, 'getImagingSettings', {})).brightness;
	await request(cam, 'imaging',
		'<SetImagingSettings xmlns="http://www.onvif.org/ver20/imaging/wsdl"><VideoSourceToken>' +
		cam.activeSource.sourceToken + '</VideoSourceToken><ImagingSettings>' +
		'<Brightness xmlns="http://www.onvif.org/ver10/schema">0</Brightness></ImagingSettings></SetImagingSettings>');
	out.zero = (await call(cam, 'getImagingSettings', {})).brightness;
	if (kind === 'dome') {
		await call(cam, 'imagingMove', {absolute: {position: 3000}});
		out.status = await call(cam, 'imagingGetStatus', {});
	}
	console.log(JSON.stringify(out));
}

main().catch((e) => { console.error('FAILED: ' + (e && e.stack || e)); process.exit(1); });
